// Signed releases. Two kinds of document are signed with Ed25519, each with its own signature
// file:
//  - a package folder (a patch {rev}/{build}_{oldbuild}/ or the full package folder) carries
//    md5.txt.sig over its release documents: md5.txt, AssetRecords.json, the platform manifest
//    and Version.txt. The digest file covers the package, so the one signature vouches for
//    everything that gets installed;
//  - the release version file of an application revision, {rev}/Version.txt, carries
//    {rev}/Version.txt.sig over its own bytes.
// Each signature also binds the identity of what it signs (ReleaseIdentity): channel, platform,
// revision, the build a patch applies to and the version it yields (or announces). A signed
// folder copied to another place — an old release served as a newer patch, one channel's
// release in another — is refused as a wrong identity, not installed as a rollback.
//
// The signed message, every field written as its length (8 bytes, little-endian) then its bytes:
//   kind     "skiff release folder 2" or "skiff release announcement 2"
//   channel, platform, revision (decimal), from build (decimal; "" for the full package and for
//   announcements), version
//   then, for a folder: md5.txt, AssetRecords.json, the manifest, Version.txt (whole files);
//   for an announcement: the Version.txt text.
// The length prefixes keep the boundaries fixed: bytes cannot move from one field to the next
// without breaking the signature; the kind keeps one document's signature from passing for
// the other's.
//
// A signature file is one compact JSON object: the identity the signer claims ("Channel",
// "Platform", "Revision", "From" (absent for full packages and announcements), "Version") and
// "Signature", 128 lowercase hexadecimal digits of the 64-byte signature. The verifier checks
// the signature over the claimed identity first, then compares that identity with the one it
// expects, so a failure names its reason: missing signature, bad signature, wrong identity.
// Keys are PEM texts (PKCS#8 private, SubjectPublicKeyInfo public), handled through OpenSSL's
// EVP interface.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skiff {

class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReleaseKeyPair {
  std::string privatePem;
  std::string publicPem;
};

// Where a signed document belongs on the content server and what it installs.
struct ReleaseIdentity {
  std::string channel;
  std::string platform;          // the platform folder name, also the manifest's file name
  int revision = 0;              // the application revision the release is for
  std::optional<int> fromBuild;  // a patch: the installed build it applies to; none: full package
  std::string version;           // the version the folder yields, or the version announced

  // "channel C, platform P, revision R, patch from build B to V" (or "full package of V").
  std::string Describe() const;
  bool operator==(const ReleaseIdentity&) const = default;
};

enum class SignatureOutcome { Valid, Missing, Bad, WrongIdentity };

struct SignatureCheck {
  SignatureOutcome outcome = SignatureOutcome::Valid;
  std::string reason;  // "" when valid; else starts with "missing signature", "bad signature"...
  bool valid() const { return outcome == SignatureOutcome::Valid; }
};

class ReleaseSignature {
 public:
  static constexpr std::size_t kSignatureSize = 64;
  static inline const std::string FolderSignatureName = "md5.txt.sig";
  // Appended to the release version file's name.
  static inline const std::string AnnouncementSuffix = ".sig";

  // The file names a folder signature covers, in order; manifestName is the platform folder name.
  static std::vector<std::string> SignedFiles(const std::string& manifestName);
  // The signed messages. FolderMessage throws SignatureError naming a missing file.
  static std::string FolderMessage(const ReleaseIdentity& identity, const std::string& folder);
  static std::string AnnouncementMessage(const ReleaseIdentity& identity, std::string_view versionText);

  static ReleaseKeyPair GenerateKeyPair();
  // Throws SignatureError when the key is not an Ed25519 private key.
  static std::string Sign(std::string_view privatePem, std::string_view message);
  // False for a wrong signature or a wrong size; throws SignatureError for an unusable key.
  static bool Verify(std::string_view publicPem, std::string_view message, std::string_view signature);

  // The signature file's text, and its reading (nullopt when the text is not one).
  struct Document {
    ReleaseIdentity identity;
    std::string signature;  // raw bytes
  };
  static std::string WriteDocument(const Document& document);
  static std::optional<Document> ReadDocument(std::string_view text);

  // Writes folder/md5.txt.sig (replacing it whole).
  static void SignFolder(std::string_view privatePem, const std::string& folder, const ReleaseIdentity& identity);
  // Whether folder/md5.txt.sig is a valid signature of the folder as `expected`.
  static SignatureCheck CheckFolder(std::string_view publicPem, const std::string& folder,
                                    const ReleaseIdentity& expected);

  // The text of the signature file that goes beside a release version file.
  static std::string SignAnnouncement(std::string_view privatePem, std::string_view versionText,
                                      const ReleaseIdentity& identity);
  // signatureText is nullopt when the server has no signature file.
  static SignatureCheck CheckAnnouncement(std::string_view publicPem, std::string_view versionText,
                                          const std::optional<std::string>& signatureText,
                                          const ReleaseIdentity& expected);
};

}  // namespace skiff
