# The version from its one place, plugin/version.h, composed as it composes it: major, a point,
# then minor and patch. Sourced by tools/release and tools/check-dist, with root set to the checkout.
version_part() {
  sed -nE "s/^#define VISTREL_VERSION_$1 ([0-9]+)\r?$/\1/p" "$root/plugin/version.h"
}
major="$(version_part MAJOR)"
minor="$(version_part MINOR)"
patch="$(version_part PATCH)"
version="$major.$minor$patch"
