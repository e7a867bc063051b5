// shared_access.h - single loads and stores of the fields that the main program and the
// timer interrupt share without a lock (masterVolume, syncValue, currentRow, orderPosition,
// the timer fields).
//
// On DOS the two contexts are an interrupt and the code it interrupts; on a hosted machine
// they might one day be two threads. Relaxed atomic accesses compile to the same single
// moves on x86 and keep the program well defined in both settings; they need no runtime.
#ifndef KVT_PLAYER_SHARED_ACCESS_H
#define KVT_PLAYER_SHARED_ACCESS_H

namespace kvt {

template <typename T>
inline T load_shared(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}

template <typename T>
inline void store_shared(T& field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

}  // namespace kvt

#endif
