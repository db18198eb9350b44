# SPDX-License-Identifier: GPL-3.0-or-later
# Debian packages with CPack (scripts/package.sh runs it on the release build):
#   quorvix         the component "quorvix": vantorix, vantorix-cli, the service beaconry and
#                   their man pages, completion, desktop entry, icon and AppStream data
#   quorvix-tools   the component "tools": nas-sim and qvpacket, for developers and demos
# Dependencies are computed from the binaries (dpkg-shlibdeps). Nothing needs maintainer
# scripts: the icon cache, desktop database and man index are refreshed by dpkg triggers.
set(QUORVIX_MAINTAINER "The Quorvix developers <developers@quorvix.example>" CACHE STRING
  "Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvix)
set(CPACK_PACKAGE_VENDOR "The Quorvix developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUORVIX_MAINTAINER})
# Each package's synopsis is the first line of its own description below; CPack puts the
# summary in front of that unless the summary is CPack's default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 2)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quorvix tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVIX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_QUORVIX_PACKAGE_NAME quorvix)
set(CPACK_DEBIAN_QUORVIX_PACKAGE_SECTION net)
set(CPACK_DEBIAN_QUORVIX_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_QUORVIX_DESCRIPTION "find and manage network storage servers
Vantorix finds the network-attached storage servers of the local network
and manages them from the desktop: it lists every server with its state,
model, firmware and network interfaces, and opens a server's web portal or
FTP site.

The package holds the desktop console vantorix, the command-line console
vantorix-cli for scripts and machines without a display (scan, information,
login check, power actions, Wake-on-LAN, settings, firmware updates, the
online account), and the discovery service beaconry that the consoles start
for each user.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quorvix-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "simulated network storage servers and a packet tool
Tools for developers and demos of the Quorvix NAS tools.

nas-sim plays a fleet of virtual network storage servers that answer
discovery, carry out requests, serve their web portals over http or https
and wake on Wake-on-LAN. It stays on the loopback interface unless told
otherwise.

qvpacket decodes, encodes and scrambles discovery packets, for people who
debug the protocol.")

include(CPack)
