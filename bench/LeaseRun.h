#pragma once
// What a repair's write lease costs: the same repair of one damaged table,
// timed again and again with the lease and with leases refused (as on a
// file system that keeps none), medians side by side.

namespace bench {

// Prints the medians and the lease's share; false when the lease costs a
// millisecond or more per repair.
bool RunLeaseCost(int repairs);

}  // namespace bench
