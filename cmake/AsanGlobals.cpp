// Linked into every program of the sanitizer build, whose objects call the
// address sanitizer's global registration through these wrappers
// (-Wl,--wrap=__asan_register_globals,--wrap=__asan_unregister_globals).
//
// With -fsanitize=address,undefined GCC gives every piece of the undefined
// behaviour sanitizer's check data (source locations, type descriptors: one
// or more per check) a red zone and registers it as a global of the program:
// more than a million in the app, against a few thousand globals of its own.
// Registering them is most of a start's processor time and page faults, and
// guards nothing: that data is only read by the sanitizer runtime when it
// reports. The wrappers register every other global as before. This file is
// built without the sanitizers: it reads every descriptor once per start.
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace {

// The address sanitizer's descriptor of one global (its ABI, as GCC emits it).
struct AsanGlobal {
  std::uintptr_t beg;
  std::uintptr_t size;
  std::uintptr_t sizeWithRedzone;
  const char* name;
  const char* moduleName;
  std::uintptr_t hasDynamicInit;
  void* location;
  std::uintptr_t odrIndicator;
};

// GCC names the undefined behaviour sanitizer's data *.Lubsan_data<n> and *.Lubsan_type<n>.
bool isSanitizerData(const AsanGlobal& global) {
  static constexpr char prefix[] = "*.Lubsan_";
  if (!global.name) return false;
  for (std::size_t i = 0; i + 1 < sizeof prefix; ++i) {
    if (global.name[i] != prefix[i]) return false;
  }
  return true;
}

// One object's descriptors as the object passed them, and the ones registered.
struct Registration {
  const AsanGlobal* original;
  std::size_t originalCount;
  AsanGlobal* kept;
  std::size_t keptCount;
  bool unregistered;
  Registration* next;
};

// Newest first: objects unregister in the reverse order of registration, at exit.
Registration* registrations = nullptr;

}  // namespace

extern "C" {
void __real___asan_register_globals(AsanGlobal* globals, std::size_t count);
void __real___asan_unregister_globals(AsanGlobal* globals, std::size_t count);

void __wrap___asan_register_globals(AsanGlobal* globals, std::size_t count) {
  // Room for every descriptor, of which only the kept ones' pages are ever
  // touched; outside the sanitizer's heap, whose bookkeeping of a large block
  // costs more than the filtering saves. The runtime keeps pointers to the
  // descriptors, unregistered or not: they live as long as the program.
  const std::size_t bytes = sizeof(Registration) + sizeof(AsanGlobal) * count;
  void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) {
    __real___asan_register_globals(globals, count);
    return;
  }
  auto* entry = static_cast<Registration*>(room);
  auto* kept = reinterpret_cast<AsanGlobal*>(entry + 1);
  // The names lie scattered over the program's strings: fetching them ahead
  // keeps this loop from waiting on memory at each one.
  constexpr std::size_t ahead = 16;
  std::size_t keptCount = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + ahead < count) __builtin_prefetch(globals[i + ahead].name);
    if (!isSanitizerData(globals[i])) kept[keptCount++] = globals[i];
  }
  *entry = Registration{globals, count, kept, keptCount, false, registrations};
  registrations = entry;
  if (keptCount > 0) __real___asan_register_globals(kept, keptCount);
}

void __wrap___asan_unregister_globals(AsanGlobal* globals, std::size_t count) {
  for (Registration* entry = registrations; entry; entry = entry->next) {
    if (entry->unregistered || entry->original != globals || entry->originalCount != count) continue;
    entry->unregistered = true;
    if (entry->keptCount > 0) __real___asan_unregister_globals(entry->kept, entry->keptCount);
    return;
  }
  __real___asan_unregister_globals(globals, count);
}
}
