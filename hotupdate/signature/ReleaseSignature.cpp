/*
 * Signs releases and checks their signatures with Ed25519 keys through OpenSSL. The signed message
 * is a kind text and the identity fields, followed by the contents of a folder's listed files or
 * by an announcement's version text. The signature travels as hexadecimal in a JSON document
 * beside the identity it claims. A check reads that document, rebuilds the message from the
 * claimed identity, verifies it and only then compares the identity with the expected one. Signing
 * and checking share the message builders, so a change to field order or encoding invalidates
 * signatures already issued.
 */
#include "hotupdate/signature/ReleaseSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "hotupdate/formats/AtomicFile.h"

namespace skiff {

namespace {

namespace fs = std::filesystem;

// The kind is the first field of each message, so a signature made for a folder can't verify as
// one for an announcement, or the reverse.
constexpr std::string_view kFolderKind = "skiff release folder 2";
constexpr std::string_view kAnnouncementKind = "skiff release announcement 2";

// These deleters let unique_ptr own the OpenSSL objects, so they are released on the paths that
// throw as well.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Reports the oldest queued error and drops the rest, so that a later failure on this thread
// doesn't pick up a stale reason.
std::string OpenSslReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown OpenSSL error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// The BIO reads the caller's bytes in place without copying them. That holds here because the key
// is fully parsed before the function returns.
Key ReadKey(std::string_view pem, bool isPrivate) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw SignatureError("out of memory");
  Key key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                    : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) {
    ERR_clear_error();
    throw SignatureError(isPrivate ? "not a PEM private key" : "not a PEM public key");
  }
  // The PEM readers accept other key types, such as RSA. Sign and Verify rely on Ed25519, with no
  // separate digest and a fixed signature size.
  if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) throw SignatureError("the key is not an Ed25519 key");
  return key;
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into memory owned by the BIO, so the text is copied out before the BIO is
  // freed.
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// Writes the length as eight bytes, lowest first, and then the bytes: "ab" becomes 02, seven zero
// bytes, "ab". The prefix keeps neighbouring fields apart, so channel "ab" with platform "c"
// differs from "a" with "bc". Shifting makes the result the same on every machine.
void AppendField(std::string& out, std::string_view field) {
  const std::uint64_t size = field.size();
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
  out += field;
}

std::string IdentityFields(std::string_view kind, const ReleaseIdentity& identity) {
  std::string message;
  AppendField(message, kind);
  AppendField(message, identity.channel);
  AppendField(message, identity.platform);
  AppendField(message, std::to_string(identity.revision));
  // A release without a starting build still adds an empty field, which keeps the number of fields
  // constant and differs from build 0, written as "0".
  AppendField(message, identity.fromBuild ? std::to_string(*identity.fromBuild) : std::string());
  AppendField(message, identity.version);
  return message;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SignatureError("missing " + path.filename().string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cast to unsigned char keeps the index within 0 to 15; a negative char would shift to a
// negative index.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

// Accepts just the lowercase form that Hex writes: "9f" gives 9 * 16 + 15 = 159, while "9F" or an
// odd number of digits gives nullopt. Empty text gives empty bytes, so callers check the size
// themselves.
std::optional<std::string> FromHex(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

// The verdict on a signature file, once the message its claimed identity gives is known.
SignatureCheck Judge(std::string_view publicPem, const std::string& fileName,
                     const ReleaseSignature::Document& document, const std::string& message,
                     const ReleaseIdentity& expected) {
  // The signature is judged before the identity, so WrongIdentity means a valid signature made for
  // another release, while altered content or an altered identity gives Bad. An unusable public
  // key throws from here, and both callers turn that into Bad.
  if (!ReleaseSignature::Verify(publicPem, message, document.signature)) {
    return {SignatureOutcome::Bad, "bad signature: " + fileName + " does not match what it signs"};
  }
  if (document.identity != expected) {
    return {SignatureOutcome::WrongIdentity, "wrong identity: " + fileName + " is signed for " +
                                                 document.identity.Describe() + ", not " + expected.Describe()};
  }
  return {};
}

SignatureCheck NotADocument(const std::string& fileName) {
  return {SignatureOutcome::Bad, "bad signature: " + fileName + " is not a signature file"};
}

}  // namespace

std::string ReleaseIdentity::Describe() const {
  std::string text = "channel " + channel + ", platform " + platform + ", revision " + std::to_string(revision) + ", ";
  if (fromBuild) return text + "patch from build " + std::to_string(*fromBuild) + " to " + version;
  return text + version;
}

// The order is part of the signed message. File names are not written into it, so a file is told
// apart by its position alone.
std::vector<std::string> ReleaseSignature::SignedFiles(const std::string& manifestName) {
  return {"md5.txt", "AssetRecords.json", manifestName, "Version.txt"};
}

std::string ReleaseSignature::FolderMessage(const ReleaseIdentity& identity, const std::string& folder) {
  std::string message = IdentityFields(kFolderKind, identity);
  // The platform name doubles as the manifest's file name.
  for (const auto& name : SignedFiles(identity.platform)) {
    const fs::path path = fs::path(folder) / name;
    std::error_code ec;
    // Opening a directory as a stream can succeed on some systems, so the type is tested first.
    if (!fs::is_regular_file(path, ec)) throw SignatureError("missing " + name);
    AppendField(message, ReadWhole(path));
  }
  return message;
}

std::string ReleaseSignature::AnnouncementMessage(const ReleaseIdentity& identity, std::string_view versionText) {
  std::string message = IdentityFields(kAnnouncementKind, identity);
  // The text goes in byte for byte, so parsing and rewriting the version file, even with equal
  // values, can break its signature.
  AppendField(message, versionText);
  return message;
}

ReleaseKeyPair ReleaseSignature::GenerateKeyPair() {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  // These calls report failure as zero or a negative number, hence the comparison with 1.
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
    throw SignatureError("key generation failed: " + OpenSslReason());
  }
  Key key(raw);
  Bio privateBio(BIO_new(BIO_s_mem()));
  Bio publicBio(BIO_new(BIO_s_mem()));
  // With no cipher given, the private key is written unencrypted, and ReadKey likewise supplies no
  // passphrase.
  if (!privateBio || !publicBio ||
      PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
    throw SignatureError("cannot write the key pair: " + OpenSslReason());
  }
  return {BioText(privateBio.get()), BioText(publicBio.get())};
}

std::string ReleaseSignature::Sign(std::string_view privatePem, std::string_view message) {
  const Key key = ReadKey(privatePem, true);
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::string signature(kSignatureSize, '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes written.
  std::size_t length = signature.size();
  // Ed25519 does its own hashing, so the digest argument stays null and the whole message goes in
  // with one call.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      length != kSignatureSize) {
    throw SignatureError("signing failed: " + OpenSslReason());
  }
  return signature;
}

bool ReleaseSignature::Verify(std::string_view publicPem, std::string_view message, std::string_view signature) {
  const Key key = ReadKey(publicPem, false);
  // The key is read before this test, so an unusable key throws even when the signature has the
  // wrong length.
  if (signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    throw SignatureError("cannot verify: " + OpenSslReason());
  }
  const int result =
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
  // A failed verification can leave entries in the error queue, which would otherwise surface in a
  // later OpenSslReason. Zero and negative results both count as not verified.
  ERR_clear_error();
  return result == 1;
}

std::string ReleaseSignature::WriteDocument(const Document& document) {
  const ReleaseIdentity& id = document.identity;
  nlohmann::ordered_json json{{"Channel", id.channel}, {"Platform", id.platform}, {"Revision", id.revision}};
  // The member is left out when there is no starting build, and ReadDocument takes its absence the
  // same way.
  if (id.fromBuild) json["From"] = *id.fromBuild;
  json["Version"] = id.version;
  // Raw signature bytes are not valid JSON text in general; as hexadecimal the 64 bytes become 128
  // digits.
  json["Signature"] = Hex(document.signature);
  return json.dump();
}

std::optional<ReleaseSignature::Document> ReleaseSignature::ReadDocument(std::string_view text) {
  // With exceptions turned off, bad syntax gives a discarded value, which fails the object test
  // below.
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto text_of = [&](const char* name) -> const nlohmann::json* {
    const auto it = json.find(name);
    return it != json.end() && it->is_string() ? &*it : nullptr;
  };
  auto int_of = [&](const char* name) -> std::optional<int> {
    const auto it = json.find(name);
    if (it == json.end() || !it->is_number_integer()) return std::nullopt;
    const auto value = it->get<std::int64_t>();
    // The range test makes the cast to int lossless. It also catches unsigned numbers too large
    // for 64 signed bits, which turn negative: 18446744073709551615 becomes -1.
    if (value < 0 || value > INT32_MAX) return std::nullopt;
    return static_cast<int>(value);
  };
  const auto* channel = text_of("Channel");
  const auto* platform = text_of("Platform");
  const auto* version = text_of("Version");
  const auto* signature = text_of("Signature");
  const auto revision = int_of("Revision");
  if (!channel || !platform || !version || !signature || !revision) return std::nullopt;
  Document document;
  document.identity = {channel->get<std::string>(), platform->get<std::string>(), *revision, std::nullopt,
                       version->get<std::string>()};
  // A member that is present but unusable, null included, refuses the document, so a damaged patch
  // signature isn't read as one for a full release.
  if (json.contains("From")) {
    document.identity.fromBuild = int_of("From");
    if (!document.identity.fromBuild) return std::nullopt;
  }
  const auto bytes = FromHex(signature->get<std::string>());
  if (!bytes || bytes->size() != kSignatureSize) return std::nullopt;
  document.signature = *bytes;
  return document;
}

void ReleaseSignature::SignFolder(std::string_view privatePem, const std::string& folder,
                                  const ReleaseIdentity& identity) {
  ReadKey(privatePem, true);  // a wrong key is named before the folder is looked at
  const std::string signature = Sign(privatePem, FolderMessage(identity, folder));
  atomic_file::Write(fs::path(folder) / FolderSignatureName, WriteDocument({identity, signature}));
}

SignatureCheck ReleaseSignature::CheckFolder(std::string_view publicPem, const std::string& folder,
                                             const ReleaseIdentity& expected) {
  try {
    const fs::path signaturePath = fs::path(folder) / FolderSignatureName;
    std::error_code ec;
    if (!fs::is_regular_file(signaturePath, ec)) {
      return {SignatureOutcome::Missing, "missing signature: " + FolderSignatureName};
    }
    const auto document = ReadDocument(ReadWhole(signaturePath));
    if (!document) return NotADocument(FolderSignatureName);
    // The message uses the claimed identity, not the expected one. With the expected one, a
    // release properly signed for another channel would come out as Bad instead of WrongIdentity.
    return Judge(publicPem, FolderSignatureName, *document, FolderMessage(document->identity, folder), expected);
  } catch (const SignatureError& e) {
    // A signed file that is missing from the folder ends up here too, with its name in the text;
    // other kinds of exception pass through to the caller.
    return {SignatureOutcome::Bad, std::string("bad signature: ") + e.what()};
  }
}

std::string ReleaseSignature::SignAnnouncement(std::string_view privatePem, std::string_view versionText,
                                               const ReleaseIdentity& identity) {
  return WriteDocument({identity, Sign(privatePem, AnnouncementMessage(identity, versionText))});
}

SignatureCheck ReleaseSignature::CheckAnnouncement(std::string_view publicPem, std::string_view versionText,
                                                   const std::optional<std::string>& signatureText,
                                                   const ReleaseIdentity& expected) {
  const std::string fileName = "Version.txt" + AnnouncementSuffix;
  // Only an absent text counts as Missing. An empty one fails to parse and gives Bad.
  if (!signatureText) return {SignatureOutcome::Missing, "missing signature: " + fileName};
  try {
    const auto document = ReadDocument(*signatureText);
    if (!document) return NotADocument(fileName);
    return Judge(publicPem, fileName, *document, AnnouncementMessage(document->identity, versionText), expected);
  } catch (const SignatureError& e) {
    return {SignatureOutcome::Bad, std::string("bad signature: ") + e.what()};
  }
}

}  // namespace skiff
