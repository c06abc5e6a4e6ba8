// Whether this test program runs under a sanitizer runtime.
#pragma once

namespace lx730::testing {

// The sanitizer runtimes open descriptors of their own while the program runs
// (UBSan probes memory through a pipe before it names an object's type), so a
// test that runs the process out of descriptors on purpose makes them report
// errors that are not there. Such tests run in the plain build only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizersNeedFreeDescriptors = true;
#else
inline constexpr bool kSanitizersNeedFreeDescriptors = false;
#endif

} // namespace lx730::testing
