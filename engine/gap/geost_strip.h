// Triangle strips (module GEOST): the buckets that hand out start triangles
// fewest free neighbours first, the walk that grows a strip both ways while
// its turns keep one pattern, and the assembly of the two halves. Triangles
// are numbered 1 to n; 0 stands for none. The strip drivers own the tables.
#pragma once

#include <cstdint>

/// Bucket of start triangles per free count 0-3, each with room for n + 1
/// entries, with their fill counts and the total.
struct StripBuckets {
  std::uint32_t* bucket[4];
  std::uint32_t count[4];
  std::uint32_t total;
};

/// One triangle of a strip and the side it was left by from the previous
/// one: 0 none, 1 the side after the entry side, 2 the side after that.
struct StripEntry {
  std::uint32_t triangle;
  std::uint32_t turn;
};

/// The driver's tables, indexed by triangle number: neighbour[k][t] lies
/// across side k of t; used[0] is 1 so that a missing neighbour counts as
/// used; free_count[t] is the number of t's neighbours not yet used.
struct StripMesh {
  const std::uint32_t* neighbour[3];
  std::uint32_t* used;
  std::uint16_t* free_count;
};

/// Strip kinds: at most one turn yet, alternating turns, one turn (a fan).
enum StripKind : int { STRIP_OPEN = 0, STRIP_ALTERNATING = 1, STRIP_FAN = 2 };

/// Puts triangles n down to 1 into the buckets of their free counts (the
/// total is left to the caller, who sets it to n).
void geost_bucket_fill(StripBuckets* buckets, const std::uint16_t* free_count, std::uint32_t n);

/// Appends t to the bucket of its current free count; count and total rise.
void geost_bucket_push(StripBuckets* buckets, const std::uint16_t* free_count, std::uint32_t t);

/// The last entry of the lowest non-empty bucket, or 0 with error 37 "list
/// underflow" (total 0) or 38 "list underflow" (total left but no entry).
std::uint32_t geost_bucket_pop(StripBuckets* buckets);

/// The neighbour of t across side k when not used, else one of the other
/// two (the one with fewer free neighbours first). Result: it, or 0.
std::uint32_t geost_pick_by_side(int k, const StripMesh* mesh, std::uint32_t t);

/// The neighbour of t through which a strip continues, or 0 when every
/// neighbour is used.
std::uint32_t geost_next_strip_triangle(const StripMesh* mesh, std::uint32_t t);

/// The neighbour of t beside entry side d that gives turn w in a strip of
/// `kind`, or the other one when it is used; 0 when both are.
std::uint32_t geost_pick_turn(const StripMesh* mesh, std::uint32_t t, std::uint32_t w, int d, int kind);

/// Grows the strip in `buffer` from u (entered through side d) to e and on
/// while the turns keep the strip's kind. In/out: the length and kind.
void geost_walk_strip(int d, std::uint32_t u, std::uint32_t e, const StripMesh* mesh, StripEntry* buffer,
                      std::uint32_t* length, int* kind);

/// Grows the strip backwards from its first triangle t; the entries follow
/// the forward ones. In/out: the length and kind.
void geost_extend_strip_backward(std::uint32_t t, const StripMesh* mesh, StripEntry* buffer, std::uint32_t* length,
                                 int* kind);

/// Starts the strip t, s (both marked used by the caller), continues it
/// forwards to `next` (0: the best neighbour of s) and backwards from t.
/// Out: the forward length, the kind and the total length. Error 39 "error
/// in strip creation" when s is no neighbour of t.
void geost_start_strip(std::uint32_t t, std::uint32_t s, std::uint32_t next, const StripMesh* mesh,
                       StripEntry* buffer, std::uint32_t* forward, int* kind, std::uint32_t* total);

/// Joins the backward and forward halves (total a, forward f) into one
/// sequence from the strip's start, with its turn flags; may swap the two
/// buffers (in/out).
void geost_assemble_strip(std::uint32_t a, std::uint32_t f, StripEntry** buffer, StripEntry** spare, int kind);

/// The side of t whose neighbour is u, or -1.
int geost_shared_side(const StripMesh* mesh, std::uint32_t t, std::uint32_t u);
