// Release signatures: a folder signed with a key verifies with its public key, and any change to
// a signed document, a swap of bytes across document boundaries, a missing file or another key
// is refused.
#include "hotupdate/ReleaseSignature.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/hotupdate/TestFiles.h"

namespace skiff {
namespace {

namespace fs = std::filesystem;
using testfiles::Scratch;
using testfiles::WriteFile;

// Signs a small release folder with a fresh key pair and checks what ReleaseSignature accepts,
// refuses and throws. SetUp writes the four signed documents, SignFolder adds md5.txt.sig beside
// them, and CheckFolder answers with an empty text for a match or with the reason for a refusal.
// The tamper cases share one test body, which signs first, applies one change and compares the
// reason. Sign and Verify, called directly, report an unusable key by throwing SignatureError
// instead.
class ReleaseSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir.path() / "md5.txt", "0123456789abcdef0123456789abcdef");
        WriteFile(dir.path() / "AssetRecords.json", "{\"a\":1}");
        WriteFile(dir.path() / "Windows", "manifest");
        WriteFile(dir.path() / "Version.txt", "{\"Version\":\"1.0.2.7\"}");
    }
    Scratch dir;
    // Made anew for each test, because GoogleTest builds a new fixture object every time; no
    // expectation may depend on particular key bytes.
    const ReleaseKeyPair key = ReleaseSignature::GenerateKeyPair();
};

TEST_F(ReleaseSignatureTest, TheMessageIsEachDocumentAfterItsLengthInLittleEndian) {
    const std::string message = ReleaseSignature::SignedMessage(dir.path().string(), "Windows");
    std::string expected;
    // The order is part of the signed format: digest, records, manifest, version. The texts must
    // equal those SetUp writes.
    for (const std::string& text : {std::string("0123456789abcdef0123456789abcdef"), std::string("{\"a\":1}"),
                                    std::string("manifest"), std::string("{\"Version\":\"1.0.2.7\"}")}) {
        // One byte is enough for the length because these texts are short. The digest has 32
        // characters, so its prefix is the byte 32 followed by seven zero bytes, a 64-bit
        // little-endian number.
        expected += static_cast<char>(text.size());
        expected += std::string(7, '\0');
        expected += text;
    }
    EXPECT_EQ(message, expected);
}

TEST_F(ReleaseSignatureTest, ASignedFolderVerifiesWithItsPublicKey) {
    ReleaseSignature::SignFolder(key.privatePem, dir.path().string(), "Windows");
    EXPECT_EQ(fs::file_size(dir.path() / "md5.txt.sig"), ReleaseSignature::kSignatureSize);
    EXPECT_EQ(ReleaseSignature::CheckFolder(key.publicPem, dir.path().string(), "Windows"), "");
}

// One change to a folder that is already signed, with the exact text CheckFolder must then return.
// The name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
struct Tamper {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string reason;
};

class ReleaseSignatureTamperTest : public ReleaseSignatureTest, public ::testing::WithParamInterface<Tamper> {};

TEST_P(ReleaseSignatureTamperTest, IsRefused) {
    ReleaseSignature::SignFolder(key.privatePem, dir.path().string(), "Windows");
    // Has to come after signing; a change made earlier would be covered by the signature and the
    // folder would verify.
    GetParam().change(dir.path());
    EXPECT_EQ(ReleaseSignature::CheckFolder(key.publicPem, dir.path().string(), "Windows"), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ReleaseSignatureTamperTest,
    ::testing::Values(
        Tamper{"DigestChanged", [](const fs::path& d) { WriteFile(d / "md5.txt", std::string(32, 'f')); },
               "md5.txt.sig does not match"},
        Tamper{"RecordsChanged", [](const fs::path& d) { WriteFile(d / "AssetRecords.json", "{\"a\":2}"); },
               "md5.txt.sig does not match"},
        Tamper{"ManifestChanged", [](const fs::path& d) { WriteFile(d / "Windows", "manifesT"); },
               "md5.txt.sig does not match"},
        Tamper{"VersionChanged", [](const fs::path& d) { WriteFile(d / "Version.txt", "{\"Version\":\"9.0.2.7\"}"); },
               "md5.txt.sig does not match"},
        // Same bytes in the same order, one moved from the records to the manifest.
        Tamper{"ByteMovedAcrossABoundary",
               [](const fs::path& d) {
                   // The records shrink from 7 bytes to 6 and the manifest grows from 8 to 9. The
                   // joined texts stay equal, so only the length prefixes make the signed message
                   // differ.
                   WriteFile(d / "AssetRecords.json", "{\"a\":1");
                   WriteFile(d / "Windows", "}manifest");
               },
               "md5.txt.sig does not match"},
        Tamper{"SignatureTruncated",
               [](const fs::path& d) { WriteFile(d / "md5.txt.sig", testfiles::ReadFile(d / "md5.txt.sig").substr(1)); },
               "md5.txt.sig does not match"},
        Tamper{"SignatureMissing", [](const fs::path& d) { fs::remove(d / "md5.txt.sig"); }, "missing md5.txt.sig"},
        Tamper{"ManifestMissing", [](const fs::path& d) { fs::remove(d / "Windows"); }, "missing Windows"},
        Tamper{"SignedWithAnotherKey",
               [](const fs::path& d) {
                   // Replaces the signature with one that fits the documents but belongs to a new
                   // key, so the check against the fixture's public key has to fail.
                   ReleaseSignature::SignFolder(ReleaseSignature::GenerateKeyPair().privatePem, d.string(), "Windows");
               },
               "md5.txt.sig does not match"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReleaseSignatureTest, KeysThatAreNotEd25519AreErrors) {
    EXPECT_THROW(ReleaseSignature::Sign("not a key", "m"), SignatureError);
    EXPECT_THROW(ReleaseSignature::Sign(key.publicPem, "m"), SignatureError) << "a public key cannot sign";
    // An Ed25519 signature has 64 bytes, so the length is right and the key is what causes the
    // error.
    EXPECT_THROW(ReleaseSignature::Verify("garbage", "m", std::string(64, '\0')), SignatureError);
    // Nothing is signed yet at this point: the missing signature file is reported ahead of the
    // unusable key. After signing, the same call names the key.
    EXPECT_EQ(ReleaseSignature::CheckFolder("garbage", dir.path().string(), "Windows"), "missing md5.txt.sig");
    ReleaseSignature::SignFolder(key.privatePem, dir.path().string(), "Windows");
    EXPECT_EQ(ReleaseSignature::CheckFolder("garbage", dir.path().string(), "Windows"), "not a PEM public key");
}

}  // namespace
}  // namespace skiff
