/*
 * Computes SHA-256 through the Windows CryptoAPI: the constructor opens a hash, Update feeds it
 * bytes, and Finish reads the 32-byte value, with any failure kept in failed_ so later calls
 * report it.
 */
#include "payload/digest.h"

#include <algorithm>

namespace kw {

Sha256::Sha256() {
  // The AES provider is the one that knows SHA-256 (Windows XP SP3 on).
  failed_ = !CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT) ||
            !CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_);
}

Sha256::~Sha256() {
  if (hash_) CryptDestroyHash(hash_);
  if (provider_) CryptReleaseContext(provider_, 0);
}

bool Sha256::Update(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const BYTE*>(bytes);
  while (!failed_ && size > 0) {
    // CryptHashData takes a DWORD length, so input goes in pieces of at most 1 GiB; 3 GiB takes
    // three calls.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    failed_ = !CryptHashData(hash_, at, piece, 0);
    at += piece;
    size -= piece;
  }
  return !failed_;
}

std::optional<Sha256Digest> Sha256::Finish() {
  Sha256Digest digest{};
  DWORD size = static_cast<DWORD>(digest.size());
  // A value of any length other than 32 bytes also counts as failure.
  if (failed_ || !CryptGetHashParam(hash_, HP_HASHVAL, digest.data(), &size, 0) || size != digest.size()) {
    failed_ = true;
    return std::nullopt;
  }
  return digest;
}

}  // namespace kw
