/*
 * Makes Ed25519 key pairs and signs update lists with them, using OpenSSL. make_key_pair writes
 * the private key first and the public one after it, so a public key file is not written for a
 * private key that could not be stored. A ListSigner needs a successful Load before Sign or KeyId
 * give anything but an empty string. OpenSSL objects are held by unique_ptr with the deleters
 * defined here, so early returns free them.
 */
#include "signing.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>

#include "launcher_core/list_signature.h"

namespace publish {

namespace {

namespace fs = std::filesystem;

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// OpenSSL reads size as the room in the buffer and sets it to the bytes written. Comparing it
// afterwards rejects a key whose raw form is shorter than the array.
bool public_key_of(EVP_PKEY* key, launcher_core::Ed25519PublicKey& public_key) {
  size_t size = public_key.size();
  return EVP_PKEY_get_raw_public_key(key, public_key.data(), &size) == 1 &&
         size == public_key.size();
}

// The private key's PEM text goes into a file made for it alone, never readable by others: it
// is created exclusively and restricted before a byte of the key is in it.
bool write_private_key(const fs::path& file, EVP_PKEY* key, std::string& error) {
  // The "x" mode makes the open fail when the file exists, which also covers a file that appears
  // after make_key_pair has looked for one.
  std::unique_ptr<std::FILE, FileClose> out(std::fopen(file.c_str(), "wbx"));
  std::error_code ec;
  if (out) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
  if (!out || ec) {
    error = "cannot create " + file.string() + " for the private key alone";
    return false;
  }
  // The null cipher means the PEM text is not encrypted, so the file's permissions are its
  // protection. Closing is part of the check because buffered bytes may fail to reach the disk
  // only then. release() keeps the unique_ptr from closing the file a second time, while after a
  // failed PEM write it still does the closing.
  if (PEM_write_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fclose(out.release()) != 0) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

}  // namespace

void KeyFree::operator()(EVP_PKEY* key) const {
  EVP_PKEY_free(key);
}

bool make_key_pair(const fs::path& folder, std::string& public_hex, std::string& error) {
  const fs::path private_file = folder / kPrivateKeyFile;
  const fs::path public_file = folder / kPublicKeyFile;
  std::error_code ec;
  // Either file alone is enough to refuse, so a new half never ends up beside an old one.
  if (fs::exists(private_file, ec) || fs::exists(public_file, ec)) {
    error = folder.string() + " holds a key already; a key is never replaced";
    return false;
  }
  fs::create_directories(folder, ec);
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  launcher_core::Ed25519PublicKey public_key{};
  // ec still holds the result of create_directories. A folder that exists already sets no error.
  if (ec || !key || !public_key_of(key.get(), public_key)) {
    error = "cannot make a key pair in " + folder.string();
    return false;
  }
  if (!write_private_key(private_file, key.get(), error)) return false;
  public_hex = launcher_core::update_key_hex(public_key);
  std::ofstream out(public_file, std::ios::binary);
  if (!(out << public_hex << "\n").flush()) {
    error = "cannot write " + public_file.string();
    return false;
  }
  return true;
}

// When the file cannot be opened, a key loaded earlier stays in place. Failures after that point
// leave the signer without a key.
bool ListSigner::Load(const fs::path& file, std::string& error) {
  const std::unique_ptr<BIO, BioFree> in(BIO_new_file(file.c_str(), "rb"));
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  key_.reset(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
  if (!key_) {
    error = file.string() + " holds no private key in PEM";
    return false;
  }
  // Launchers verify Ed25519 signatures only: any other key would sign lists nobody accepts.
  if (EVP_PKEY_get_id(key_.get()) != EVP_PKEY_ED25519) {
    error = file.string() + " holds a key of type " + EVP_PKEY_get0_type_name(key_.get()) +
            "; update lists are signed with Ed25519 keys (publish keygen makes one)";
    // Only after the message is built, as that reads the type name from the key.
    key_.reset();
    return false;
  }
  return true;
}

std::string ListSigner::Sign(const std::string& list) const {
  launcher_core::Ed25519PublicKey public_key{};
  launcher_core::Ed25519Signature signature{};
  size_t size = signature.size();
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // Ed25519 hashes the message itself, so no digest is named, and OpenSSL takes the whole list in
  // one call instead of in updates. The signature covers the exact bytes of list: changing even a
  // line ending afterwards makes it invalid. The public key in the block comes from the same
  // private key, so the two cannot disagree.
  if (!key_ || !context || !public_key_of(key_.get(), public_key) ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &size,
                     reinterpret_cast<const unsigned char*>(list.data()), list.size()) != 1 ||
      size != signature.size()) {
    return {};
  }
  return list + launcher_core::signature_block(public_key, signature) + "\n";
}

std::string ListSigner::KeyId() const {
  launcher_core::Ed25519PublicKey public_key{};
  return key_ && public_key_of(key_.get(), public_key) ? launcher_core::update_key_id(public_key)
                                                       : std::string();
}

}  // namespace publish
