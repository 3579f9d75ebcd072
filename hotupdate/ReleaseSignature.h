// Signed releases: a release folder carries md5.txt.sig, an Ed25519 signature (64 raw bytes)
// over its release documents — md5.txt, AssetRecords.json, the platform manifest and
// Version.txt, in that order, each preceded by its length as 8 bytes little-endian. The digest
// file covers the package, so the one signature vouches for everything that gets installed.
// The length prefixes keep the boundaries fixed: bytes cannot move from one file to the next
// without breaking the signature. Keys are PEM texts (PKCS#8 private, SubjectPublicKeyInfo
// public), handled through OpenSSL's EVP interface.
#pragma once

#include <cstdint>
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

class ReleaseSignature {
public:
    static constexpr std::size_t kSignatureSize = 64;

    // The file names the signature covers, in order; manifestName is the platform folder name.
    static std::vector<std::string> SignedFiles(const std::string& manifestName);
    // The signed message of a folder. Throws SignatureError naming a missing file.
    static std::string SignedMessage(const std::string& folder, const std::string& manifestName);

    static ReleaseKeyPair GenerateKeyPair();
    // Throws SignatureError when the key is not an Ed25519 private key.
    static std::string Sign(std::string_view privatePem, std::string_view message);
    // False for a wrong signature or a wrong size; throws SignatureError for an unusable key.
    static bool Verify(std::string_view publicPem, std::string_view message, std::string_view signature);

    // Writes folder/md5.txt.sig (replacing it whole).
    static void SignFolder(std::string_view privatePem, const std::string& folder, const std::string& manifestName);
    // "" when folder/md5.txt.sig is a valid signature of the folder, else the reason.
    static std::string CheckFolder(std::string_view publicPem, const std::string& folder,
                                   const std::string& manifestName);
};

}  // namespace skiff
