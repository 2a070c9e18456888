// The key derivation of the encrypted general database: the published PBKDF2-HMAC-SHA1 vectors,
// OpenSSL's own derivation for the program's parameters, and keyed files that open only with their
// pass phrase whichever way their key is handed to SQLCipher.

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "core/Db.h"
#include "core/KeyDerivation.h"

namespace {

std::string hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
    }
    return out;
}

}  // namespace

TEST(KeyDerivation, PublishedVectorsAndOpenSslAgree) {
    struct Case {
        std::string password, salt;
        int rounds;
        std::size_t length;
        const char* expected;
    };
    // RFC 6070.
    const Case cases[] = {
        {"password", "salt", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases)
        for (const auto way : {keyderivation::Rounds::Fastest, keyderivation::Rounds::Portable})
            EXPECT_EQ(hex(keyderivation::pbkdf2HmacSha1(c.password, c.salt, c.rounds, c.length, way)), c.expected)
                << c.password << " " << c.rounds << (way == keyderivation::Rounds::Portable ? " portable" : "");

    // The general database's parameters (64,000 rounds, 32 bytes, a salt of 16 bytes with every
    // byte value), and a pass phrase longer than a hash block, against OpenSSL.
    std::string salt;
    for (int i = 0; i < 16; ++i) salt.push_back(static_cast<char>(i * 17 + 3));
    for (const std::string& password : {std::string("Kv7pQ2mLr9sX4zWb"), std::string(100, 'k'), std::string()}) {
        unsigned char expected[32];
        ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                         reinterpret_cast<const unsigned char*>(salt.data()),
                                         static_cast<int>(salt.size()), 64000, 32, expected),
                  1);
        EXPECT_EQ(keyderivation::pbkdf2HmacSha1(password, salt, 64000, 32),
                  std::string(reinterpret_cast<const char*>(expected), 32))
            << password.size();
    }
    EXPECT_EQ(keyderivation::rawKeyText(std::string("\x01\xAB", 2), std::string("\xFF", 1)), "x'01ABFF'");
    EXPECT_THROW(keyderivation::pbkdf2HmacSha1("p", "s", 0, 20), std::invalid_argument);
    EXPECT_THROW(keyderivation::pbkdf2HmacSha1("p", "s", 1, 161), std::invalid_argument);
}

// The processor's SHA instructions and OpenSSL's block function give the same key for every
// count of rounds around the groups of four the instructions hash, for keys of one to three
// digests (each digest's rounds start again from the kept states) and every byte value.
TEST(KeyDerivation, ProcessorRoundsAgreeWithPortableRounds) {
    if (!keyderivation::processorRoundsAvailable()) GTEST_SKIP() << "no SHA instructions on this processor";
    std::string password, salt;
    for (int i = 0; i < 48; ++i) password.push_back(static_cast<char>(255 - i * 5));
    for (int i = 0; i < 16; ++i) salt.push_back(static_cast<char>(i * 17 + 3));
    for (const int rounds : {1, 2, 3, 4, 5, 17, 80, 1000, 64000})
        for (const std::size_t length : {std::size_t{1}, std::size_t{20}, std::size_t{32}, std::size_t{60}, std::size_t{160}})
            EXPECT_EQ(hex(keyderivation::pbkdf2HmacSha1(password, salt, rounds, length)),
                      hex(keyderivation::pbkdf2HmacSha1(password, salt, rounds, length,
                                                        keyderivation::Rounds::Portable)))
                << rounds << " rounds, " << length << " bytes";
}

// A keyed file made now is opened again with its key derived from the salt at its start; another
// pass phrase is refused as before, and a plain file stays plain.
TEST(KeyDerivation, KeyedFilesOpenOnlyWithTheirPassPhrase) {
    kvtest::TempDir dir{"kv-keyderivation"};
    const std::string file = (dir / "keyed.sqlite").string();
    {
        Db db(file, "the pass phrase", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE t (v TEXT)");
        db.exec("INSERT INTO t VALUES ('kept')");
    }
    {
        Db db(file, "the pass phrase", OpenMode::ReadWrite);
        Statement st = db.prepare("SELECT v FROM t");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.getText(0), "kept");
        db.exec("INSERT INTO t VALUES ('added')");
    }
    EXPECT_THROW(Db(file, "another pass phrase", OpenMode::ReadOnly), DbError);
    EXPECT_THROW(Db(file, "", OpenMode::ReadOnly), DbError);
    {
        Db db(file, "the pass phrase", OpenMode::ReadOnly);
        Statement st = db.prepare("SELECT count(*) FROM t");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.getInt64(0), 2);
    }

    const std::string plain = (dir / "plain.sqlite").string();
    {
        Db db(plain, "", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE t (v TEXT)");
    }
    EXPECT_THROW(Db(plain, "the pass phrase", OpenMode::ReadOnly), DbError);
    Db again(plain, "", OpenMode::ReadOnly);
    EXPECT_EQ(again.columnNames("t").size(), 1u);
}

// A key derived ahead is what the same arguments would derive, taken once; other arguments derive
// their own key and leave it waiting. An encrypted file opens with its key derived ahead, and a pass
// phrase derived ahead that is not the file's opens nothing. One derivation is left untaken at the
// end: the program ends with it as with any other.
TEST(KeyDerivation, AKeyDerivedAheadIsTakenOnceForTheSameArguments) {
    const std::string password = "Kv7pQ2mLr9sX4zWb";
    std::string salt, otherSalt;
    for (int i = 0; i < 16; ++i) salt.push_back(static_cast<char>(i * 17 + 3));
    for (int i = 0; i < 16; ++i) otherSalt.push_back(static_cast<char>(200 - i));
    auto openssl = [&](const std::string& s) {
        unsigned char expected[32];
        EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                         reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()),
                                         64000, 32, expected),
                  1);
        return std::string(reinterpret_cast<const char*>(expected), 32);
    };
    keyderivation::deriveAhead(password, salt, 64000, 32);
    EXPECT_EQ(keyderivation::pbkdf2HmacSha1(password, salt, 64000, 32), openssl(salt));
    EXPECT_EQ(keyderivation::pbkdf2HmacSha1(password, salt, 64000, 32), openssl(salt));
    keyderivation::deriveAhead(password, otherSalt, 64000, 32);
    EXPECT_EQ(keyderivation::pbkdf2HmacSha1(password, salt, 64000, 32), openssl(salt));
    EXPECT_EQ(keyderivation::pbkdf2HmacSha1(password, otherSalt, 64000, 20), openssl(otherSalt).substr(0, 20));
    EXPECT_EQ(keyderivation::pbkdf2HmacSha1(password, otherSalt, 64000, 32), openssl(otherSalt));

    kvtest::TempDir dir{"kv-keyahead"};
    const std::string file = (dir / "keyed.sqlite").string();
    {
        Db db(file, "the pass phrase", OpenMode::CreateReadWrite);
        db.exec("CREATE TABLE t (v TEXT)");
        db.exec("INSERT INTO t VALUES ('kept')");
    }
    Db::deriveKeyAhead(file, "the pass phrase");
    {
        Db db(file, "the pass phrase", OpenMode::ReadWrite);
        Statement st = db.prepare("SELECT v FROM t");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.getText(0), "kept");
    }
    Db::deriveKeyAhead(file, "another pass phrase");
    EXPECT_THROW(Db(file, "another pass phrase", OpenMode::ReadWrite), DbError);
    Db::deriveKeyAhead(file, "another pass phrase");
    EXPECT_NO_THROW(Db(file, "the pass phrase", OpenMode::ReadWrite));
    Db::deriveKeyAhead((dir / "missing.sqlite").string(), "the pass phrase");  // nothing to derive
    keyderivation::deriveAhead(password, salt, 64000, 32);
}
