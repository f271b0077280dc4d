#pragma once
// Instruction-set dispatch for the hot paths of world generation. Each path
// has a plain scalar version and, where it pays, vector versions chosen at run
// time; all give bit-identical results, so the choice only affects speed.
// Avx512 has its own 512-bit noise levels and chunk classification and runs
// the AVX2 code elsewhere, with the AVX-512 additions (32 registers, direct
// unsigned conversion).
#include <cstdint>

enum class Isa : std::uint8_t { Scalar, Avx2, Avx512 };

#if defined(__x86_64__) || defined(__i386__)
#define QUORVEN_HAS_AVX2_PATH 1
#define QUORVEN_AVX2 __attribute__((target("avx2")))
// Vector helpers are always inlined so that their constants stay in registers
// across the loops that call them.
#define QUORVEN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define QUORVEN_AVX512 __attribute__((target("avx2,avx512f,avx512vl")))
#define QUORVEN_AVX512_INLINE __attribute__((target("avx2,avx512f,avx512vl"), always_inline)) inline
inline bool isa_available(Isa isa) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  switch (isa) {
    case Isa::Scalar: return true;
    case Isa::Avx2: return avx2;
    case Isa::Avx512: return avx512;
  }
  return false;
}
#else
#define QUORVEN_HAS_AVX2_PATH 0
inline bool isa_available(Isa isa) { return isa == Isa::Scalar; }
#endif

// The fastest path this processor runs.
inline Isa best_isa() {
  static const Isa best = isa_available(Isa::Avx512) ? Isa::Avx512 : isa_available(Isa::Avx2) ? Isa::Avx2 : Isa::Scalar;
  return best;
}

// The path that runs for a request: the one asked for if this processor has
// it, else the scalar one.
inline Isa usable_isa(Isa isa) { return isa_available(isa) ? isa : Isa::Scalar; }
