#include "core/AXOSVersion.h"

#include <sys/utsname.h>

#include <fstream>
#include <mutex>

#include "core/Text.h"

namespace {

// The value of KEY=value (or KEY="value") in an os-release file; empty when absent.
std::string osReleaseValue(const std::string& key) {
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            if (!startsWith(line, key + "=")) continue;
            std::string value = trim(line.substr(key.size() + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
        return {};
    }
    return {};
}

std::int64_t leadingInteger(const std::string& text) {
    std::string t = trim(text);
    std::int64_t value = 0;
    bool negative = false;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        if (value > 100000000000LL) break;
        value = value * 10 + (t[i] - '0');
    }
    return negative ? -value : value;
}

// Keeps only characters that cannot disturb the version text's shape.
std::string plainToken(const std::string& text) {
    std::string out;
    for (char ch : text)
        if (ch != ' ' && ch != '(' && ch != ')' && ch != '\t' && ch != '\n' && ch != '\r') out += ch;
    return out;
}

}  // namespace

AXOSVersion::Parsed AXOSVersion::parse(const std::string& text) {
    Parsed result;
    std::vector<std::string> parts = split(text, "(");
    if (parts.size() < 2) return result;
    std::vector<std::string> pieces = split(parts[0], ".");
    if (pieces.size() < 2) return result;
    std::vector<std::string> words = split(pieces[0], " ");
    if (words.size() >= 2) result.major = leadingInteger(words[1]);
    result.minor = leadingInteger(pieces[1]);

    std::string b = trim(parts[1]);
    if (b.size() == 2 && b.back() == ')' && parts.size() == 3) b = parts[2];
    if (!b.empty()) b.pop_back();  // the closing ")"
    std::vector<std::string> buildWords = split(b, " ");
    result.build = buildWords.size() >= 2 ? buildWords[1] : "0";
    return result;
}

std::string AXOSVersion::systemName() {
    std::string name = osReleaseValue("NAME");
    name = replaceAll(replaceAll(name, "(", ""), ")", "");
    return name.empty() ? "Linux" : name;
}

std::string AXOSVersion::systemVersionText() {
    // Version: VERSION_ID of os-release; on Debian /etc/debian_version carries the point release.
    std::string version = osReleaseValue("VERSION_ID");
    std::ifstream debian("/etc/debian_version");
    std::string debianVersion;
    if (debian && std::getline(debian, debianVersion)) {
        debianVersion = trim(debianVersion);
        if (!version.empty() && startsWith(debianVersion, version + ".")) version = debianVersion;
    }
    version = plainToken(version);
    if (version.empty()) version = "0";
    if (version.find('.') == std::string::npos) version += ".0";

    std::string build;
    struct utsname uts {};
    if (::uname(&uts) == 0) build = plainToken(uts.release);
    if (build.empty()) return "Version " + version + " ()";
    return "Version " + version + " (Build " + build + ")";
}

AXOSVersion::AXOSVersion() {
    Parsed parsed = parse(systemVersionText());
    pMajorVersion = parsed.major;
    pMinorVersion = parsed.minor;
    pBuildPhase = parsed.build;
    name_ = systemName();
}

AXOSVersion& AXOSVersion::instance() {
    static AXOSVersion shared;  // created on first use, thread-safe
    return shared;
}

std::string AXOSVersion::BuildVersion() { return instance().pBuildPhase; }
std::int64_t AXOSVersion::MajorVersion() { return instance().pMajorVersion; }
std::int64_t AXOSVersion::MinorVersion() { return instance().pMinorVersion; }

std::string AXOSVersion::VersionString() {
    const AXOSVersion& v = instance();
    return v.name_ + " " + std::to_string(v.pMajorVersion) + "." + std::to_string(v.pMinorVersion) + " (" +
           v.pBuildPhase + ")";
}
