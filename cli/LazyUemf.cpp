// SPDX-License-Identifier: MIT
// libUEMF, which writes the EMF and WMF files, bound at the tool's first call into
// it instead of loaded at every start: most runs write no metafile, and loading a
// shared library is a good part of a short run. Debian ships no archive of it.
//
// Each function the platform layer calls is defined here as a jump through its own
// slot; an empty slot first goes to bindAll, which keeps every argument register,
// opens the library, fills every slot and jumps on. The jumps leave the stack and
// the registers of the call as they are, so the functions' signatures do not matter
// here. A function of libUEMF that the platform layer starts to use and this list
// lacks fails the link by name. x86-64 only; elsewhere the tool links the library.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#define TESSMARU_UEMF_FUNCTIONS(X)                                                                                   \
    X(U_EMRBEGINPATH_set) X(U_EMRENDPATH_set) X(U_EMREOF_set) X(U_EMREXTTEXTOUTW_set) X(U_EMRFILLPATH_set)           \
    X(U_EMRHEADER_set) X(U_EMRPOLYPOLYGON16_set) X(U_EMRPOLYPOLYGON_set) X(U_EMRSETBKMODE_set)                      \
    X(U_EMRSETPOLYFILLMODE_set) X(U_EMRSETTEXTALIGN_set) X(U_EMRSETTEXTCOLOR_set) X(U_FONT_set) X(U_PEN_set)         \
    X(U_WLOGBRUSH_set) X(U_WMREOF_set) X(U_WMREXTTEXTOUT_set) X(U_WMRHEADER_set) X(U_WMRPOLYPOLYGON_set)            \
    X(U_WMRRECSAFE_get) X(U_WMRSETBKMODE_set) X(U_WMRSETMAPMODE_set) X(U_WMRSETPOLYFILLMODE_set)                     \
    X(U_WMRSETTEXTALIGN_set) X(U_WMRSETTEXTCOLOR_set) X(U_WMRSETWINDOWEXT_get) X(U_WMRSETWINDOWEXT_set)              \
    X(U_WMRSETWINDOWORG_set) X(U_wmr_size) X(colorref3_set) X(createbrushindirect_set) X(deleteobject_set)          \
    X(emf_htable_create) X(emf_htable_free) X(emrtext_set) X(extcreatefontindirectw_set) X(logbrush_set)            \
    X(logfont_set) X(selectobject_set) X(wcreatebrushindirect_set) X(wcreatefontindirect_set)                       \
    X(wcreatepenindirect_set) X(wdeleteobject_set) X(wmf_htable_create) X(wmf_htable_free) X(wselectobject_set)

extern "C" {
#define TESSMARU_UEMF_SLOT(name) void* tessmaru_uemf_slot_##name = nullptr;
TESSMARU_UEMF_FUNCTIONS(TESSMARU_UEMF_SLOT)
#undef TESSMARU_UEMF_SLOT
void tessmaru_uemf_load();
}

namespace {

struct Binding {
    const char* name;
    void** slot;
};

const Binding bindings[] = {
#define TESSMARU_UEMF_BINDING(name) {#name, &tessmaru_uemf_slot_##name},
    TESSMARU_UEMF_FUNCTIONS(TESSMARU_UEMF_BINDING)
#undef TESSMARU_UEMF_BINDING
};

[[noreturn]] void cannotLoad(const char* what)
{
    std::fprintf(stderr, "tessmaru: cannot load libUEMF (libuemf.so.0), which writes EMF and WMF files: %s\n",
                 what ? what : "unknown error");
    std::fflush(stderr);
    std::_Exit(3);
}

} // namespace

// Once for the process (a batch may write metafiles on several threads at once).
void tessmaru_uemf_load()
{
    static const bool loaded = [] {
        void* library = dlopen("libuemf.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) cannotLoad(dlerror());
        for (const Binding& b : bindings) {
            void* f = dlsym(library, b.name);
            if (!f) cannotLoad(dlerror());
            __atomic_store_n(b.slot, f, __ATOMIC_RELEASE);
        }
        return true;
    }();
    (void)loaded;
}

// The entry points, and bindAll with the slot's address in r11: the argument
// registers (rax counts the vector registers of a variadic call) are saved around
// the load, the stack 16-byte aligned for it, and the call goes on through the slot.
#define TESSMARU_UEMF_ENTRY(name)                                                                                    \
    ".globl " #name "\n"                                                                                             \
    ".type " #name ", @function\n" #name ":\n"                                                                       \
    "    movq tessmaru_uemf_slot_" #name "(%rip), %r11\n"                                                            \
    "    testq %r11, %r11\n"                                                                                         \
    "    jz 1f\n"                                                                                                    \
    "    jmpq *%r11\n"                                                                                               \
    "1:  leaq tessmaru_uemf_slot_" #name "(%rip), %r11\n"                                                            \
    "    jmp tessmaru_uemf_bind_all\n"                                                                               \
    ".size " #name ", .-" #name "\n"

asm(".text\n"
    ".p2align 4\n"
    ".type tessmaru_uemf_bind_all, @function\n"
    "tessmaru_uemf_bind_all:\n"
    "    pushq %rdi\n    pushq %rsi\n    pushq %rdx\n    pushq %rcx\n"
    "    pushq %r8\n    pushq %r9\n    pushq %rax\n    pushq %r11\n"
    "    subq $136, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n    movdqu %xmm1, 16(%rsp)\n    movdqu %xmm2, 32(%rsp)\n    movdqu %xmm3, 48(%rsp)\n"
    "    movdqu %xmm4, 64(%rsp)\n    movdqu %xmm5, 80(%rsp)\n    movdqu %xmm6, 96(%rsp)\n    movdqu %xmm7, 112(%rsp)\n"
    "    call tessmaru_uemf_load\n"
    "    movdqu 0(%rsp), %xmm0\n    movdqu 16(%rsp), %xmm1\n    movdqu 32(%rsp), %xmm2\n    movdqu 48(%rsp), %xmm3\n"
    "    movdqu 64(%rsp), %xmm4\n    movdqu 80(%rsp), %xmm5\n    movdqu 96(%rsp), %xmm6\n    movdqu 112(%rsp), %xmm7\n"
    "    addq $136, %rsp\n"
    "    popq %r11\n    popq %rax\n    popq %r9\n    popq %r8\n"
    "    popq %rcx\n    popq %rdx\n    popq %rsi\n    popq %rdi\n"
    "    jmpq *(%r11)\n"
    ".size tessmaru_uemf_bind_all, .-tessmaru_uemf_bind_all\n"
    TESSMARU_UEMF_FUNCTIONS(TESSMARU_UEMF_ENTRY));
