// Negative results shared by the device, the loaders, the player and the user interface.
#pragma once

namespace quorvia {

using ErrorCode = int;

inline constexpr ErrorCode kOk = 0;
inline constexpr ErrorCode kErrNoFreeDevice = -1;
inline constexpr ErrorCode kErrNoDeviceId = -2;
inline constexpr ErrorCode kErrNoDeviceCaps = -3;
inline constexpr ErrorCode kErrBadFormat = -4;
inline constexpr ErrorCode kErrCloseDevice = -5;
inline constexpr ErrorCode kErrOpenDevice = -6;
inline constexpr ErrorCode kErrOutOfMemory = -7;
inline constexpr ErrorCode kErrLoaderFailed = -8;
inline constexpr ErrorCode kErrFileNotFound = -9;

// The message of a code, or null for 0 and unknown values.
const char* errorMessage(ErrorCode code);

}  // namespace quorvia
