// The product's identity, fixed at build time.
#pragma once

namespace vellamir::identity {

inline constexpr const char* kProductName = "Vellamir";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kBundleIdentifier = "de.corvatek.vellamir";
inline constexpr const char* kShortDescription = "Mirror the non-regenerable parts of Unity projects";
inline constexpr const char* kPublisher = "Corvatek";

}  // namespace vellamir::identity
