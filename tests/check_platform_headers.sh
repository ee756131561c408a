#!/usr/bin/env bash
# Only ostrellib/platform/ may include POSIX, Linux or other operating-system headers: everything
# above it calls the platform layer. Prints each offending line and fails when there is one.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd|fcntl|dirent|pthread|dlfcn|execinfo|cpuid|spawn|poll|signal|termios|pwd|grp|netdb|ifaddrs|elf|link|semaphore|sched|syslog|mntent|utime|wordexp|glob|ftw|fnmatch|sys/[^>]*|linux/[^>]*|netinet/[^>]*|arpa/[^>]*|bits/[^>]*|x86intrin|immintrin|X11/[^>]*|gtk/[^>]*|gdk/[^>]*)\.h>'
hits=$(grep -rnE "$pattern" --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inl' \
         ostrellib ostrellibwx ostreldeploy bootstrap 2>/dev/null | grep -v '^ostrellib/platform/')
if [ -n "$hits" ]; then
  echo "operating-system headers outside ostrellib/platform/:"
  echo "$hits"
  exit 1
fi
echo "no operating-system header outside ostrellib/platform/"
