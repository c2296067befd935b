// Placeholder translation unit of a target whose own folder has no sources
// (yet): an empty library folder, or the shared library made of the others.
namespace {
[[maybe_unused]] int kv_empty_unit;
}
