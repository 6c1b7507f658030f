# The WASI toolchain of the web module: Debian's clang 14 for wasm32-wasi with its wasi-libc,
# libc++ and compiler runtime, found by the compiler itself.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
