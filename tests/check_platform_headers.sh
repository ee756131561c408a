#!/usr/bin/env bash
# Only ostrellib/platform/ may include POSIX, Linux or other operating-system headers: everything
# above it calls the platform layer. Processor intrinsics (any *intrin.h, the ARM vector headers)
# count as well: code elsewhere uses the compiler's portable vector types or word-at-a-time code, so
# it builds for any processor. So does libcurl, which only the layer's internet client wraps. Prints each offending line and fails when there is one.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd|fcntl|dirent|pthread|dlfcn|execinfo|cpuid|spawn|poll|signal|termios|pwd|grp|netdb|ifaddrs|elf|link|semaphore|sched|syslog|mntent|utime|wordexp|glob|ftw|fnmatch|sys/[^>]*|linux/[^>]*|netinet/[^>]*|arpa/[^>]*|bits/[^>]*|[[:alnum:]_]*intrin|arm_neon|arm_sve|arm_acle|X11/[^>]*|gtk/[^>]*|gdk/[^>]*|curl/[^>]*)\.h>'
hits=$(grep -rnE "$pattern" --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inl' \
         ostrellib ostrellibwx ostreldeploy bootstrap 2>/dev/null | grep -v '^ostrellib/platform/')
if [ -n "$hits" ]; then
  echo "operating-system or processor headers outside ostrellib/platform/:"
  echo "$hits"
  exit 1
fi
echo "no operating-system or processor header outside ostrellib/platform/"
