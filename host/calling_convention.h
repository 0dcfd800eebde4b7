// Calling conventions of the binary interface. The host calls every operation and every export
// with stdcall on 32-bit x86; the destructor slot is a member call (object in ECX). On x86-64
// there is a single convention, and the attributes would only produce warnings.
#pragma once

#if defined(__i386__)
#define XARP_STDCALL __attribute__((stdcall))
#define XARP_THISCALL __attribute__((thiscall))
#else
#define XARP_STDCALL
#define XARP_THISCALL
#endif

// Marks the three entry points that the library exports. Windows builds export them through
// VoxClean.def with undecorated names; ELF builds make only these symbols visible.
#if defined(_WIN32)
#define XARP_EXPORT
#else
#define XARP_EXPORT __attribute__((visibility("default")))
#endif
