// Placeholder translation unit of a library folder that has no sources yet.
namespace { [[maybe_unused]] int kv_empty_unit; }
