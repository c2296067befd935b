/*
 * Checks the object model with real value objects and with small local classes built from the same
 * macros: type tests, checked casts, the factory, copying, the stored chunk of a curve end and the
 * creation helpers. The chain classes stack several types on one line of inheritance, so that type
 * tests and casts have to pass through more than one base. The storage tests save through one
 * helper into memory and load the bytes into a fresh object. The creation tests watch a count of
 * live objects, so they notice a leak as well as a wrong result.
 */
#include <gtest/gtest.h>

#include <memory>

#include "host/host_test_hooks.h"
#include "kvcontrolvertex.h"
#include "kvcreate.h"
#include "kvcurveendid.h"

namespace {

TEST(ObjectModel, RootTypeTests) {
  KvObject o;
  EXPECT_EQ(o.Type(), KvI::kTypeObject);
  EXPECT_EQ(o.IsA(KvI::kTypeObject), 1);
  EXPECT_EQ(o.IsKindOf(KvI::kTypeObject), 1);
  EXPECT_EQ(o.IsKindOf(KvI::kTypeCurve), 0);
  EXPECT_EQ(KvObject::Cast(&o), &o);
  EXPECT_EQ(KvObject::Cast(nullptr), nullptr);
}

TEST(ObjectModel, ValueObjectsAnswerForTheirClassAndTheRoot) {
  const KvControlVertex cv;
  EXPECT_EQ(cv.IsA(KvI::kTypeControlVertex), 1);
  EXPECT_EQ(cv.IsA(KvI::kTypeObject), 0);
  EXPECT_EQ(cv.IsKindOf(KvI::kTypeObject), 1);
  EXPECT_EQ(cv.IsKindOf(KvI::kTypeCurveEndId), 0);
  EXPECT_EQ(KvControlVertex::Cast(&cv), &cv);
  const KvCurveEndId end;
  EXPECT_EQ(KvControlVertex::Cast(&end), nullptr);
  EXPECT_EQ(KvCurveEndId::Cast(&end)->Type(), KvI::kTypeCurveEndId);
  EXPECT_EQ(KvControlVertex::Cast(nullptr), nullptr);
}

TEST(ObjectModel, Factory) {
  std::unique_ptr<KvObject> made(KvI::Factory(KvI::kTypeControlVertex));
  auto* cv = KvControlVertex::Cast(made.get());
  ASSERT_NE(cv, nullptr);
  // The outputs start at 1, so the zeros expected below can only come from Point() writing all
  // three.
  double x = 1, y = 1, z = 1;
  cv->Point(x, y, z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(cv->Weight(), 0);
  // Abstract, unused, value-only and not-yet-built codes give null.
  for (int code : {108, 218, 0,   -1,  11,  12,  13,  14,  15,  16,  17,  100, 110, 111,
                   113, 114, 200, 207, 208, 209, 210, 217, 220, 222, 201})
    EXPECT_EQ(KvI::Factory(static_cast<KvI::Types>(code)), nullptr) << code;
}

// A four-level chain built with the type pattern, codes as the cap surface's:
// object 0, surface 200, kernel-backed 217, sheet 216, cap 213.
class ChainSurface : public KvObject {
  KV_TYPE_MEMBERS(ChainSurface, KvObject, KvI::kTypeSurface)
  KV_FIRST_COPY_MEMBER(ChainSurface)
};
template <class Base, KvI::Types Code>
class ChainLevel : public Base {
  KV_TYPE_MEMBERS(ChainLevel, Base, Code)
  KV_COPY_MEMBER(ChainLevel)
};
using ChainAcis = ChainLevel<ChainSurface, KvI::kTypeAcisSurface>;
using ChainSheet = ChainLevel<ChainAcis, KvI::kTypeSheetSurface>;
using ChainCap = ChainLevel<ChainSheet, KvI::kTypeCapSurface>;

TEST(ObjectModel, TypeTestsWalkTheWholeBaseChain) {
  const ChainCap cap;
  const KvObject& object = cap;
  // IsA answers for the exact code alone, while IsKindOf also accepts the bases. The cap code 213
  // gives 1 and 1, its bases 0, 200, 217 and 216 give 0 and 1, and codes off the chain give 0 and
  // 0.
  struct Case {
    KvI::Types code;
    int isA, isKindOf;
  } cases[] = {
      {KvI::kTypeObject, 0, 1},        {KvI::kTypeSurface, 0, 1},    {KvI::kTypeAcisSurface, 0, 1},
      {KvI::kTypeSheetSurface, 0, 1},  {KvI::kTypeCapSurface, 1, 1}, {KvI::kTypeCVSurface, 0, 0},
      {KvI::kTypeNBlendSurface, 0, 0}, {KvI::kTypeCurve, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(object.IsA(c.code), c.isA) << c.code;
    EXPECT_EQ(object.IsKindOf(c.code), c.isKindOf) << c.code;
  }
  EXPECT_EQ(object.Type(), KvI::kTypeCapSurface);
  EXPECT_EQ(ChainAcis::Cast(&object), &cap) << "a base's Cast accepts a derived object";
  const ChainAcis acis;
  EXPECT_EQ(ChainCap::Cast(&acis), nullptr) << "a derived Cast refuses its base";
  EXPECT_EQ(ChainSheet::Cast(nullptr), nullptr);

  // Copy is called through the ChainSurface base, so the result has the cap's type only if the
  // call is dispatched to the most derived class.
  std::unique_ptr<KvObject> copy(static_cast<const ChainSurface&>(cap).Copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), &object);
  EXPECT_EQ(copy->Type(), KvI::kTypeCapSurface) << "Copy through a base makes the most derived class";
}

TEST(ValueObjects, ControlVertex) {
  KvControlVertex cv(1, 2, 3, 0.5);
  EXPECT_EQ(cv.Weight(), 0.5);
  const PzGePoint3d p = cv.Point();
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, 3);
  EXPECT_EQ(cv.SetWeight(-1), KvI::kSuccess);
  EXPECT_EQ(cv.Weight(), -1);
  EXPECT_EQ(cv.SetPoint(PzGePoint3d(4, 5, 6)), KvI::kSuccess);
  std::unique_ptr<KvObject> copy(cv.Copy());
  auto* c = KvControlVertex::Cast(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, &cv);
  EXPECT_EQ(c->Point().z, 6);
  EXPECT_EQ(c->Weight(), -1);
}

// Saves one end id and returns the result of Save, leaving the bytes in `save`. The number is cast
// to the enum without a range check.
IOResult save_end(std::int32_t type, host_test::MemorySave& save) {
  KvCurveEndId id;
  id.SetCurveEndType(static_cast<KvCurveEndId::EndType>(type));
  return id.Save(&save);
}

TEST(ValueObjects, CurveEndIdStorage) {
  for (std::int32_t type : {2, 7}) {
    host_test::MemorySave save;
    ASSERT_EQ(save_end(type, save), IO_OK);
    host_test::MemoryLoad load(save.bytes());
    KvCurveEndId id;
    EXPECT_EQ(id.Load(&load), IO_OK);
    EXPECT_EQ(id.CurveEndType(), type);
  }
}

TEST(ValueObjects, CurveEndIdRejectsOtherChunksAndCutStreams) {
  host_test::MemorySave other;
  std::int32_t v = 2;
  std::uint32_t n = 0;
  // The payload is a complete four-byte value, so it is the id 1001 that the load has to refuse.
  other.BeginChunk(1001);
  other.Write(&v, 4, &n);
  other.EndChunk();

  host_test::MemorySave good;
  save_end(2, good);
  auto cut = good.bytes();
  // The chunk header takes 6 bytes and the value follows it, so the byte dropped here is the last
  // one of the value.
  cut.resize(cut.size() - 1);

  host_test::MemorySave shortChunk;
  shortChunk.BeginChunk(1000);
  // Two of the value's four bytes are written. The stream is whole this time, but the chunk ends
  // before the value does.
  shortChunk.Write(&v, 2, &n);
  shortChunk.EndChunk();

  for (const auto& bytes : {other.bytes(), cut, shortChunk.bytes()}) {
    host_test::MemoryLoad load(bytes);
    KvCurveEndId id;
    // A value set beforehand shows whether a refused load wrote to the object before it gave up.
    id.SetCurveEndType(KvCurveEndId::kStart);
    EXPECT_EQ(id.Load(&load), IO_ERROR);
    EXPECT_EQ(id.CurveEndType(), KvCurveEndId::kStart) << "left unchanged";
  }
  host_test::MemoryLoad empty({});
  KvCurveEndId untouched;
  untouched.SetCurveEndType(KvCurveEndId::kEnd);
  EXPECT_EQ(untouched.Load(&empty), IO_END) << "the stream's own result when no chunk opens";
  EXPECT_EQ(untouched.CurveEndType(), KvCurveEndId::kEnd);

  host_test::MemorySave failing;
  // With the value's write refused, the 6 bytes of the chunk header are all that the stream holds.
  failing.fail_write(1);
  EXPECT_EQ(save_end(1, failing), IO_ERROR);
  EXPECT_EQ(failing.bytes().size(), 6u) << "the chunk is still ended";
}

// A stand-in object for the creation pattern.
class Made : public KvObject {
  KV_TYPE_MEMBERS(Made, KvObject, KvI::kTypeCurve)
  KV_FIRST_COPY_MEMBER(Made)
 public:
  explicit Made(bool valid) : valid_(valid) { ++alive; }
  // Copies have to count as well: the destructor takes one off for every object, so an uncounted
  // copy would push `alive` too low and could hide a leak.
  Made(const Made& o) : KvObject(o), valid_(o.valid_) { ++alive; }
  ~Made() override { --alive; }
  int IsValid() const { return valid_ ? 1 : 0; }
  static inline int alive = 0;

 private:
  bool valid_;
};

// Another category, whose validity is told by isValid() as a surface's.
class Surfacelike : public KvObject {
  KV_TYPE_MEMBERS(Surfacelike, KvObject, KvI::kTypeSurface)
  KV_FIRST_COPY_MEMBER(Surfacelike)
 public:
  explicit Surfacelike(bool valid) : valid_(valid) {}
  int isValid() const { return valid_ ? 1 : 0; }

 private:
  bool valid_;
};

TEST(CreationPattern, ChecksFirstThenKeepsOnlyValidObjects) {
  // The sentinel makes the output non-null on entry and is itself one live object, so `alive` is
  // back at 1 whenever everything created since has been freed.
  Made sentinel(true);
  Made* out = &sentinel;
  // The lambda is the check and the last argument goes to the constructor. The argument would give
  // a valid object here, so the refusal comes from the check, whose own code is returned.
  EXPECT_EQ((KvCreateChecked<Made, Made>(out, [] { return KvI::kTooFewControlPoints; }, true)),
            KvI::kTooFewControlPoints);
  EXPECT_EQ(out, nullptr) << "the output is cleared before the checks";
  EXPECT_EQ(Made::alive, 1);

  // Now the check passes but the new object reports IsValid() as 0, which turns the result into
  // kFailure.
  EXPECT_EQ((KvCreateChecked<Made, Made>(out, [] { return KvI::kSuccess; }, false)), KvI::kFailure);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Made::alive, 1) << "the empty object is deleted";

  EXPECT_EQ((KvCreateChecked<Made, Made>(out, [] { return KvI::kSuccess; }, true)), KvI::kSuccess);
  ASSERT_NE(out, nullptr);
  delete out;
  EXPECT_EQ(Made::alive, 1);

  Surfacelike* refused = nullptr;
  // The Made is valid but its type is the curve's, so it cannot be adopted as a Surfacelike. The
  // helper owns the object from the call on and has to delete it when it refuses.
  EXPECT_EQ(KvAdoptCreated<Surfacelike>(new Made(true), refused), KvI::kFailure)
      << "an object of another category is not reported as made";
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(Made::alive, 1) << "and is not leaked";

  // The same two outcomes for a class that spells its check isValid(). After a failure `refused`
  // is null, and deleting null does nothing.
  for (bool valid : {true, false}) {
    EXPECT_EQ((KvCreateChecked<Surfacelike, Surfacelike>(refused, [] { return KvI::kSuccess; }, valid)),
              valid ? KvI::kSuccess : KvI::kFailure);
    EXPECT_EQ(refused != nullptr, valid);
    delete refused;
  }
}

}  // namespace
