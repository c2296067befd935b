// Private: copies of groups of entities, and deletion of free ones.
#pragma once

#include <vector>

#include "kernel/entity.h"

namespace kernel_detail {
/// Copies of the given entities, linked among themselves (links to
/// entities outside the group become null); with attributes, those of copy
/// action 2 come along. A failure deletes the copies made.
entity_map copy_group(std::vector<ENTITY*> const& group, bool withAttributes);

/// Deletes a free entity and everything below it, without counting an
/// api_del_entity call.
void delete_below(ENTITY* top);
}  // namespace kernel_detail
