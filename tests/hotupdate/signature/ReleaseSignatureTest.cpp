// Release signatures: a folder or an announcement signed with a key verifies with its public key
// for the identity it was signed for; any change to a signed document, a swap of bytes across
// field boundaries, a missing file, another key, and a signature moved to another place (any
// field of the identity different) is refused, each with its own reason.
#include "hotupdate/signature/ReleaseSignature.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/Support.h"

namespace skiff::test {
namespace {

namespace fs = std::filesystem;

// The fields are channel, platform, revision, from-build and version. The platform is also the
// name of the manifest file that SetUp writes, and the version is the one in kVersionText, so
// changing one of them means changing the other.
const ReleaseIdentity kPatch{"release", "Windows", 7, 1, "1.0.2.7"};
const std::string kVersionText = "{\"Version\":\"1.0.2.7\"}";

// Builds one message field apart from the production code: the length as eight bytes, lowest
// first, then the text. "7" becomes 01, seven zero bytes and the character 7, nine bytes in all;
// an empty text becomes eight zero bytes, so an absent value still takes up its place.
std::string Field(const std::string& text) {
  std::string field;
  for (int i = 0; i < 8; ++i) field += static_cast<char>((text.size() >> (8 * i)) & 0xff);
  return field + text;
}

class ReleaseSignatureTest : public ::testing::Test {
 protected:
  // These are the four documents a folder signature covers. Each test gets its own folder, so a
  // test may change or delete them freely.
  void SetUp() override {
    WriteFile(dir.path() / "md5.txt", "0123456789abcdef0123456789abcdef");
    WriteFile(dir.path() / "AssetRecords.json", "{\"a\":1}");
    WriteFile(dir.path() / "Windows", "manifest");
    WriteFile(dir.path() / "Version.txt", kVersionText);
  }
  SignatureCheck Check(const ReleaseIdentity& expected = kPatch) const {
    return ReleaseSignature::CheckFolder(key.publicPem, dir.path().string(), expected);
  }
  TempDir dir;
  // The fixture is built anew for each test, so each one signs with a fresh pair and no key is
  // stored in the sources.
  const ReleaseKeyPair key = ReleaseSignature::GenerateKeyPair();
};

// Spells out the signed bytes by hand. Any change to the tag, the field order or the length prefix
// changes the message, and signatures made before it no longer verify; this test makes such a
// change visible.
TEST_F(ReleaseSignatureTest, TheFolderMessageIsTheKindTheIdentityAndEachDocumentAfterItsLength) {
  std::string expected = Field("skiff release folder 2") + Field("release") + Field("Windows") + Field("7") +
                         Field("1") + Field("1.0.2.7");
  // The documents follow the identity in a fixed order: md5.txt, AssetRecords.json, the platform's
  // manifest, Version.txt.
  for (const std::string& text : {std::string("0123456789abcdef0123456789abcdef"), std::string("{\"a\":1}"),
                                  std::string("manifest"), kVersionText}) {
    expected += Field(text);
  }
  EXPECT_EQ(ReleaseSignature::FolderMessage(kPatch, dir.path().string()), expected);

  ReleaseIdentity full = kPatch;
  full.fromBuild.reset();
  const std::string fullIdentity =
      Field("skiff release folder 2") + Field("release") + Field("Windows") + Field("7") + Field("") + Field("1.0.2.7");
  // rfind with position 0 can only match at the very start, so a result of 0 means "begins with".
  // Only the identity part is compared here, since the documents were checked in full above.
  EXPECT_EQ(ReleaseSignature::FolderMessage(full, dir.path().string()).rfind(fullIdentity, 0), 0u)
      << "the full package has an empty from-build field";
  // The announcement has the same identity fields but its own tag and a single document. The tag
  // keeps the two kinds of message apart even when the identity is equal.
  EXPECT_EQ(ReleaseSignature::AnnouncementMessage(full, kVersionText),
            Field("skiff release announcement 2") + Field("release") + Field("Windows") + Field("7") + Field("") +
                Field("1.0.2.7") + Field(kVersionText));
}

TEST_F(ReleaseSignatureTest, ASignedFolderVerifiesForItsIdentity) {
  // SignFolder leaves its result in the folder as md5.txt.sig, which is where CheckFolder and the
  // read below look for it.
  ReleaseSignature::SignFolder(key.privatePem, dir.path().string(), kPatch);
  const auto document = ReleaseSignature::ReadDocument(ReadFile(dir.path() / "md5.txt.sig"));
  ASSERT_TRUE(document.has_value());
  // The signature file carries the identity it was signed for. That lets the check tell a
  // signature that belongs elsewhere from one that does not match at all.
  EXPECT_EQ(document->identity, kPatch);
  EXPECT_EQ(document->signature.size(), ReleaseSignature::kSignatureSize);
  const SignatureCheck check = Check();
  EXPECT_TRUE(check.valid()) << check.reason;
  EXPECT_EQ(check.reason, "");
}

TEST_F(ReleaseSignatureTest, TheSignatureFileReadsBackAndRefusesWhatIsNotOne) {
  ReleaseIdentity full = kPatch;
  full.fromBuild.reset();
  // Both forms of the identity must survive the round trip: a patch with a from-build, and a full
  // package where the value is absent and must come back absent, not as 0.
  for (const ReleaseIdentity& identity : {kPatch, full}) {
    const ReleaseSignature::Document written{identity, std::string(64, '\x5a')};
    const auto read = ReleaseSignature::ReadDocument(ReleaseSignature::WriteDocument(written));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->identity, identity);
    EXPECT_EQ(read->signature, written.signature);
  }
  // 128 valid hex digits stand for 64 bytes. With a well-formed signature in place, the negative
  // revision and the quoted "From" are refused for their own fault and not for a short signature.
  const std::string hex(128, 'a');
  // The texts go from not JSON at all, through a wrong top level and missing members, to one bad
  // member each: a two-digit signature, a negative revision, a from-build given as a string, and
  // 128 characters that are not hex digits.
  for (const std::string& text : std::vector<std::string>{
           std::string(64, '\0'), "[]", "{}",
           R"({"Channel":"c","Platform":"Windows","Revision":7,"Version":"1.0.2.7","Signature":"ab"})",
           R"({"Channel":"c","Platform":"Windows","Revision":-1,"Version":"1.0.2.7","Signature":")" + hex + "\"}",
           R"({"Channel":"c","Platform":"Windows","Revision":7,"From":"1","Version":"1.0.2.7","Signature":")" + hex +
               "\"}",
           R"({"Channel":"c","Platform":"Windows","Revision":7,"Version":"1.0.2.7","Signature":")" +
               std::string(128, 'G') + "\"}"}) {
    EXPECT_FALSE(ReleaseSignature::ReadDocument(text).has_value()) << text;
  }
}

// One row changes the folder after signing, the verifier's expectation, or both. An empty function
// means "leave as is", which is why the test asks each one before calling it.
struct Tamper {
  const char* name;
  std::function<void(const fs::path&)> change;
  std::function<void(ReleaseIdentity&)> expect;  // what the verifier expects instead of kPatch
  SignatureOutcome outcome;
  std::string reason;  // the start of the reason
};

// Joins the folder and key fixture with the row type, so every row runs against its own freshly
// signed folder.
class ReleaseSignatureTamperTest : public ReleaseSignatureTest, public ::testing::WithParamInterface<Tamper> {};

TEST_P(ReleaseSignatureTamperTest, IsRefusedWithItsReason) {
  // Signing has to come before the change. The other way round, the signature would cover the
  // changed documents and the check would rightly accept them.
  ReleaseSignature::SignFolder(key.privatePem, dir.path().string(), kPatch);
  if (GetParam().change) GetParam().change(dir.path());
  ReleaseIdentity expected = kPatch;
  if (GetParam().expect) GetParam().expect(expected);
  const SignatureCheck check = Check(expected);
  EXPECT_EQ(check.outcome, GetParam().outcome);
  // Only the beginning of the reason is compared, so a row may give just the part that matters to
  // it; the full text is printed on a mismatch.
  EXPECT_EQ(check.reason.rfind(GetParam().reason, 0), 0u) << check.reason;
}

const std::string kNoMatch = "bad signature: md5.txt.sig does not match what it signs";
// Ends in "not " so that each row can append the identity the verifier expected. The first half
// stays the same because these rows leave the signed folder alone and change only the expectation.
const std::string kWrongIdentity =
    "wrong identity: md5.txt.sig is signed for channel release, platform Windows, "
    "revision 7, patch from build 1 to 1.0.2.7, not ";

INSTANTIATE_TEST_SUITE_P(
    Changes, ReleaseSignatureTamperTest,
    ::testing::Values(
        Tamper{"DigestChanged",
               [](const fs::path& d) { WriteFile(d / "md5.txt", std::string(32, 'f')); },
               {},
               SignatureOutcome::Bad,
               kNoMatch},
        Tamper{"RecordsChanged",
               [](const fs::path& d) { WriteFile(d / "AssetRecords.json", "{\"a\":2}"); },
               {},
               SignatureOutcome::Bad,
               kNoMatch},
        Tamper{"ManifestChanged",
               [](const fs::path& d) { WriteFile(d / "Windows", "manifesT"); },
               {},
               SignatureOutcome::Bad,
               kNoMatch},
        Tamper{"VersionChanged",
               [](const fs::path& d) { WriteFile(d / "Version.txt", "{\"Version\":\"9.0.2.7\"}"); },
               {},
               SignatureOutcome::Bad,
               kNoMatch},
        // Same bytes in the same order, one moved from the records to the manifest.
        Tamper{"ByteMovedAcrossABoundary",
               [](const fs::path& d) {
                 // The records shrink from 7 bytes to 6 and the manifest grows from 8 to 9, while
                 // the two texts joined together stay the same. Only the length in front of each
                 // document makes the signed message differ.
                 WriteFile(d / "AssetRecords.json", "{\"a\":1");
                 WriteFile(d / "Windows", "}manifest");
               },
               {},
               SignatureOutcome::Bad,
               kNoMatch},
        // The claimed identity edited to the expected one: the signature no longer matches.
        Tamper{"ClaimedIdentityEdited",
               [](const fs::path& d) {
                 // Claim and expectation both become build 2, so comparing identities finds
                 // nothing wrong. The signature was made over a message with build 1, which is why
                 // the outcome is Bad and not WrongIdentity.
                 auto document = *ReleaseSignature::ReadDocument(ReadFile(d / "md5.txt.sig"));
                 document.identity.fromBuild = 2;
                 WriteFile(d / "md5.txt.sig", ReleaseSignature::WriteDocument(document));
               },
               [](ReleaseIdentity& e) { e.fromBuild = 2; }, SignatureOutcome::Bad, kNoMatch},
        Tamper{"SignatureMissing",
               [](const fs::path& d) { fs::remove(d / "md5.txt.sig"); },
               {},
               SignatureOutcome::Missing,
               "missing signature: md5.txt.sig"},
        Tamper{"OldRawSignature",
               [](const fs::path& d) { WriteFile(d / "md5.txt.sig", std::string(64, '\x11')); },
               {},
               SignatureOutcome::Bad,
               "bad signature: md5.txt.sig is not a signature file"},
        Tamper{"ManifestMissing",
               [](const fs::path& d) { fs::remove(d / "Windows"); },
               {},
               SignatureOutcome::Bad,
               "bad signature: missing Windows"},
        Tamper{"SignedWithAnotherKey",
               [](const fs::path& d) {
                 // Signs the same documents for the same identity and overwrites md5.txt.sig, so
                 // the key is the only difference from a folder that passes.
                 ReleaseSignature::SignFolder(ReleaseSignature::GenerateKeyPair().privatePem, d.string(), kPatch);
               },
               {},
               SignatureOutcome::Bad,
               kNoMatch},
        // A valid signature in the wrong place: every field of the identity counts.
        Tamper{"OtherChannel",
               {},
               [](ReleaseIdentity& e) { e.channel = "debug"; },
               SignatureOutcome::WrongIdentity,
               kWrongIdentity + "channel debug"},
        Tamper{"OtherPlatform",
               {},
               [](ReleaseIdentity& e) { e.platform = "Android"; },
               SignatureOutcome::WrongIdentity,
               kWrongIdentity + "channel release, platform Android"},
        Tamper{"OtherRevision",
               {},
               [](ReleaseIdentity& e) { e.revision = 8; },
               SignatureOutcome::WrongIdentity,
               kWrongIdentity + "channel release, platform Windows, revision 8"},
        Tamper{"OtherFromBuild",
               {},
               [](ReleaseIdentity& e) { e.fromBuild = 2; },
               SignatureOutcome::WrongIdentity,
               kWrongIdentity + "channel release, platform Windows, revision 7, patch from build 2 to 1.0.2.7"},
        Tamper{"FullPackageExpected",
               {},
               [](ReleaseIdentity& e) { e.fromBuild.reset(); },
               SignatureOutcome::WrongIdentity,
               kWrongIdentity + "channel release, platform Windows, revision 7, 1.0.2.7"},
        Tamper{"OtherVersion",
               {},
               [](ReleaseIdentity& e) { e.version = "1.0.3.7"; },
               SignatureOutcome::WrongIdentity,
               kWrongIdentity + "channel release, platform Windows, revision 7, patch from build 1 to 1.0.3.7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReleaseSignatureTest, AnAnnouncementVerifiesOnlyForItsTextAndIdentity) {
  // An announcement has no from-build here, so its identity differs from kPatch in that field as
  // well as in what is signed.
  const ReleaseIdentity announced{"release", "Windows", 7, std::nullopt, "1.0.2.7"};
  const std::string signature = ReleaseSignature::SignAnnouncement(key.privatePem, kVersionText, announced);
  // The signature is passed as an optional text, not as a path: nullopt stands for a missing file,
  // while "junk" is a file that cannot be read as a signature.
  auto check = [&](std::string_view text, const std::optional<std::string>& document, const ReleaseIdentity& expected) {
    return ReleaseSignature::CheckAnnouncement(key.publicPem, text, document, expected);
  };
  EXPECT_TRUE(check(kVersionText, signature, announced).valid());
  EXPECT_EQ(check(kVersionText, std::nullopt, announced).reason, "missing signature: Version.txt.sig");
  EXPECT_EQ(check("{\"Version\":\"1.0.2.8\"}", signature, announced).outcome, SignatureOutcome::Bad);
  EXPECT_EQ(check(kVersionText, "junk", announced).reason, "bad signature: Version.txt.sig is not a signature file");
  // The text and the signature still fit together here; only the expected revision moves from 7 to
  // 6. That gives WrongIdentity, where the altered text above gives Bad.
  ReleaseIdentity otherRevision = announced;
  otherRevision.revision = 6;
  EXPECT_EQ(check(kVersionText, signature, otherRevision).outcome, SignatureOutcome::WrongIdentity);

  // A folder's signature does not pass for an announcement of the same identity, nor the reverse.
  WriteFile(dir.path() / "Version.txt", kVersionText);
  // Signs for the announcement's identity, not kPatch, so that neither check below can fail merely
  // because the identities differ.
  ReleaseSignature::SignFolder(key.privatePem, dir.path().string(), announced);
  const std::string folderSignature = ReadFile(dir.path() / "md5.txt.sig");
  EXPECT_EQ(check(kVersionText, folderSignature, announced).outcome, SignatureOutcome::Bad);
  // Now the reverse: the announcement's signature takes the place of the folder's. Both kinds
  // share one file format, so it reads well and is refused only because the signed message is
  // another one.
  WriteFile(dir.path() / "md5.txt.sig", signature);
  EXPECT_EQ(Check(announced).outcome, SignatureOutcome::Bad);
}

// Sign and Verify throw on a key they cannot use, since that is a fault of the setup and not of
// the signed data. CheckFolder reports the same fault as a Bad outcome with a reason, so its
// callers need no separate handler for a broken public key.
TEST_F(ReleaseSignatureTest, KeysThatAreNotEd25519AreErrors) {
  EXPECT_THROW(ReleaseSignature::Sign("not a key", "m"), SignatureError);
  EXPECT_THROW(ReleaseSignature::Sign(key.publicPem, "m"), SignatureError) << "a public key cannot sign";
  EXPECT_THROW(ReleaseSignature::Verify("garbage", "m", std::string(64, '\0')), SignatureError);
  EXPECT_THROW(ReleaseSignature::SignFolder(key.publicPem, dir.path().string(), kPatch), SignatureError);
  // A failed signing leaves no md5.txt.sig behind, so the folder looks unsigned and not wrongly
  // signed.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "md5.txt.sig"));
  // The folder needs a proper signature first; without it the check below would have a missing
  // signature to report and would not show what a bad key does.
  ReleaseSignature::SignFolder(key.privatePem, dir.path().string(), kPatch);
  const SignatureCheck check = ReleaseSignature::CheckFolder("garbage", dir.path().string(), kPatch);
  EXPECT_EQ(check.outcome, SignatureOutcome::Bad);
  EXPECT_EQ(check.reason, "bad signature: not a PEM public key");
}

}  // namespace
}  // namespace skiff::test
