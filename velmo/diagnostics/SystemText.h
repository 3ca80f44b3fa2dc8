#pragma once
// The system's own text for an errno value, as every failure that a system call gave names it.

#include <QString>
#include <cstring>

namespace velmo {

inline QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace velmo
