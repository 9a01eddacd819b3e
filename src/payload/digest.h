// SHA-256 through the system's cryptographic provider: the packer records
// the payload's digest with it and the installer checks the payload with it.
#pragma once
#include <windows.h>
#include <wincrypt.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kw {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False once any step failed (no provider, a failed update); Finish then
  // gives nothing.
  bool Update(const void* bytes, std::size_t size);
  std::optional<Sha256Digest> Finish();

 private:
  HCRYPTPROV provider_ = 0;
  HCRYPTHASH hash_ = 0;
  bool failed_ = false;
};

}  // namespace kw
