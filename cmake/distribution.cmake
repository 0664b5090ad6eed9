# What a distribution of motavik2 says about itself: the AppStream data
# (resources/motavik2.metainfo.xml.in) and the Debian package
# (cmake/debian-package.cmake) take these.

# The day this version was released.
set(MOTAVIK_RELEASE_DATE 2026-12-16)

# No licence has been chosen yet: this placeholder (an SPDX reference, so that
# the AppStream data and the package's copyright file stay valid) stands in
# until the maintainers decide. The AppStream data's own licence is the
# permissive one software centres expect of it.
set(MOTAVIK_LICENSE LicenseRef-undecided)
set(MOTAVIK_METADATA_LICENSE CC0-1.0)

# The panel's AppStream id, a reversed domain name as AppStream asks, and
# where software centres fetch its screenshots (the files of docs/): both
# wait for the project's own address.
set(MOTAVIK_APPSTREAM_ID org.example.motavik2)
set(MOTAVIK_SCREENSHOT_URL https://example.org/motavik2/docs)

# Who answers for the package.
set(MOTAVIK_MAINTAINER "motavik2 maintainers <maintainers@example.org>" CACHE STRING
  "The Debian package's maintainer, as Name <address>")
