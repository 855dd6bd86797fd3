/* The file version of a program or library, kept in an ELF note of its own:
 * section ".note.recovery.version", one note named "Recovery" (namesz 9) of
 * type 0x5256 whose 16-byte description holds major, minor, release and
 * build as little-endian 32-bit numbers. Place RECOVERY_VERSION_NOTE once, at
 * file scope, in one source file of the binary. Plain C and C++. */
#ifndef RECOVERY_CORE_VERSIONNOTE_H
#define RECOVERY_CORE_VERSIONNOTE_H

#define RECOVERY_VERSION_NOTE_SECTION ".note.recovery.version"
#define RECOVERY_VERSION_NOTE_NAME "Recovery"
#define RECOVERY_VERSION_NOTE_TYPE 0x5256

#define RECOVERY_VERSION_NOTE_LE32_(v)                                                             \
  (unsigned char)((unsigned long)(v)&0xFFu), (unsigned char)(((unsigned long)(v) >> 8) & 0xFFu), \
      (unsigned char)(((unsigned long)(v) >> 16) & 0xFFu), (unsigned char)(((unsigned long)(v) >> 24) & 0xFFu)

/* AddressSanitizer pads instrumented globals, which would break the note
 * apart; GCC leaves globals in named sections alone, clang must be told. */
#if defined(__clang__)
#define RECOVERY_VERSION_NOTE_UNPADDED_ __attribute__((no_sanitize("address")))
#else
#define RECOVERY_VERSION_NOTE_UNPADDED_
#endif

/* The note header words are in the byte order of the target, as ELF wants;
 * the description is little-endian on every target. */
#define RECOVERY_VERSION_NOTE(major, minor, release, build)                                          \
  __attribute__((section(RECOVERY_VERSION_NOTE_SECTION), used, aligned(4)))                          \
  RECOVERY_VERSION_NOTE_UNPADDED_ static const struct {                                              \
    unsigned int namesz, descsz, type;                                                               \
    char name[12];                                                                                   \
    unsigned char desc[16];                                                                          \
  } recovery_version_note_ = {9u,                                                                    \
                              16u,                                                                   \
                              RECOVERY_VERSION_NOTE_TYPE,                                            \
                              RECOVERY_VERSION_NOTE_NAME,                                            \
                              {RECOVERY_VERSION_NOTE_LE32_(major), RECOVERY_VERSION_NOTE_LE32_(minor), \
                               RECOVERY_VERSION_NOTE_LE32_(release), RECOVERY_VERSION_NOTE_LE32_(build)}}

#endif
