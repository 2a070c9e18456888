#pragma once
// The operating system's version for the error report, read once per run.
//
// On Linux the version text is built from /etc/os-release (NAME, VERSION_ID) and uname (kernel
// release) in the shape "Version <major>.<minor> (Build <build>)" and parsed like any other
// system's version text; VersionString() then answers "<system> <major>.<minor> (<build>)".

#include <cstdint>
#include <memory>
#include <string>

class AXOSVersion {
public:
    static std::string BuildVersion();
    static std::int64_t MajorVersion();
    static std::int64_t MinorVersion();
    static std::string VersionString();

    // The parse of one version text, such as "Version 13.4.1 (Build 22F82)" -> 13, 4, "22F82".
    // A text without "(" or "." parses to 0, 0 and build "0"; it never throws.
    struct Parsed {
        std::int64_t major = 0;
        std::int64_t minor = 0;
        std::string build = "0";
    };
    static Parsed parse(const std::string& versionText);

    // The version text of the running system, in the shape parse() reads, and the system's name
    // ("Debian GNU/Linux", "Linux" when unknown).
    static std::string systemVersionText();
    static std::string systemName();

    std::int64_t pMajorVersion = 0;
    std::int64_t pMinorVersion = 0;
    std::string pBuildPhase = "0";

private:
    AXOSVersion();
    static AXOSVersion& instance();
    std::string name_;
};
