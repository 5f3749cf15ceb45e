// A global operator new, in the forms the core calls, that fails every
// allocation while armed: the throwing forms throw std::bad_alloc and the
// std::nothrow forms return null. Disarmed, it allocates with malloc.
#pragma once

namespace failing_new {

void arm() noexcept;
void disarm() noexcept;

}  // namespace failing_new
