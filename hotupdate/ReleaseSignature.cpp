/*
 * Signs a release folder and checks such a signature with Ed25519 keys. SignedMessage joins the
 * release documents into one byte string, and both SignFolder and CheckFolder build it through
 * that method, so the two sides agree on order and framing. Sign and Verify work on plain bytes
 * and read the key anew from its PEM text on each call. Failures inside are thrown as
 * SignatureError; CheckFolder turns them into a reason text for its caller.
 */
#include "hotupdate/ReleaseSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "hotupdate/AtomicFile.h"

namespace skiff {

namespace {

namespace fs = std::filesystem;

// These deleters let unique_ptr release the OpenSSL objects, so the throws below need no cleanup
// of their own.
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

// Takes the oldest queued error as the reason and empties the rest of the thread's queue, so that
// leftovers are not reported for a later, unrelated failure.
std::string OpenSslReason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Parses one PEM text and accepts nothing but an Ed25519 key, so Sign and Verify need not check
// the type again. The BIO reads straight from `pem` without a copy, which is enough because both
// are used only within this call.
Key ReadKey(std::string_view pem, bool isPrivate) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) throw SignatureError("out of memory");
    Key key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        ERR_clear_error();
        throw SignatureError(isPrivate ? "not a PEM private key" : "not a PEM public key");
    }
    if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) throw SignatureError("the key is not an Ed25519 key");
    return key;
}

// Copies the text out, because the memory belongs to the BIO and goes away with it.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Writes the lowest byte first, whatever the machine's own byte order: 300 (0x012c) becomes 2c 01
// and six zero bytes.
void AppendLittleEndian64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SignatureError("missing " + path.filename().string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The order is part of the signed message: changing it, or adding a name, makes existing
// signatures fail.
std::vector<std::string> ReleaseSignature::SignedFiles(const std::string& manifestName) {
    return {"md5.txt", "AssetRecords.json", manifestName, "Version.txt"};
}

std::string ReleaseSignature::SignedMessage(const std::string& folder, const std::string& manifestName) {
    std::string message;
    for (const auto& name : SignedFiles(manifestName)) {
        const fs::path path = fs::path(folder) / name;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) throw SignatureError("missing " + name);
        const std::string bytes = ReadWhole(path);
        // The length goes in front of the contents, so an empty file still adds its eight zero
        // bytes and differs from no file at all.
        AppendLittleEndian64(message, bytes.size());
        message += bytes;
    }
    return message;
}

ReleaseKeyPair ReleaseSignature::GenerateKeyPair() {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        throw SignatureError("key generation failed: " + OpenSslReason());
    }
    // Ownership passes to Key at once, so the throws that follow free the generated key.
    Key key(raw);
    Bio privateBio(BIO_new(BIO_s_mem()));
    Bio publicBio(BIO_new(BIO_s_mem()));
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
    // Goes in as the room available and comes back as the number of bytes written, which is
    // checked against the fixed size below.
    std::size_t length = signature.size();
    // Ed25519 hashes the message itself, so no digest is named here, and the whole message goes
    // through the one-shot call; OpenSSL offers no piecewise update for this key type.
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
    // Tested after the key is read, so an unusable key throws even when the signature has the
    // wrong size.
    if (signature.size() != kSignatureSize) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        throw SignatureError("cannot verify: " + OpenSslReason());
    }
    const int result = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                        signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                        message.size());
    // A mismatch can leave entries in OpenSSL's error queue; they are dropped so that a later
    // OpenSslReason does not pick them up. A result of 0 or below counts as not verified.
    ERR_clear_error();
    return result == 1;
}

void ReleaseSignature::SignFolder(std::string_view privatePem, const std::string& folder,
                                  const std::string& manifestName) {
    ReadKey(privatePem, true);  // a wrong key is named before the folder is looked at
    const std::string signature = Sign(privatePem, SignedMessage(folder, manifestName));
    // The signature file is not among the signed names, so writing it leaves the signed message
    // unchanged and a folder can be signed again.
    atomic_file::Write(fs::path(folder) / "md5.txt.sig", signature);
}

std::string ReleaseSignature::CheckFolder(std::string_view publicPem, const std::string& folder,
                                          const std::string& manifestName) {
    try {
        const fs::path signaturePath = fs::path(folder) / "md5.txt.sig";
        std::error_code ec;
        if (!fs::is_regular_file(signaturePath, ec)) return "missing md5.txt.sig";
        // A missing document or an unusable key throws inside this call and comes back below as
        // its own reason, apart from a plain mismatch.
        if (!Verify(publicPem, SignedMessage(folder, manifestName), ReadWhole(signaturePath))) {
            return "md5.txt.sig does not match";
        }
        return "";
    } catch (const SignatureError& e) {
        return e.what();
    }
}

}  // namespace skiff
