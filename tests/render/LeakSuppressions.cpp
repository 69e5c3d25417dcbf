// fontconfig keeps the character sets of the fonts a configuration adds in tables it never frees
// (its own caches, not the renderer's), which LeakSanitizer reports at exit. Only those are
// suppressed; a leak of the renderer's own still fails the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
