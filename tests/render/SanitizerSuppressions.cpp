// What the sanitizers report inside the font libraries, which are not built for them:
// - fontconfig keeps the character sets of the fonts a configuration adds in tables it never
//   frees (its own caches, not the renderer's), which LeakSanitizer reports at exit;
// - pango sets fontconfig up and matches fonts on threads of its own, synchronised by GLib's
//   futex-based locks, which ThreadSanitizer cannot see;
// - HarfBuzz, which pango shapes text with, makes its shared tables (language tags among them)
//   lazily and publishes them with its own atomics, equally invisible to ThreadSanitizer when two
//   renderers set text on two threads at once (the screen video's drawing threads);
// - cairo hands the clips and states that one drawing freed to the next from pools of its own,
//   guarded by its own atomics, equally invisible when two threads draw (the scene's faces on the
//   cameras' threads).
// Only reports inside those libraries are suppressed; the renderer's own leaks and races still
// fail the run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           // The window's tests (host): libdbus keeps a buffer that SDL's D-Bus connection made.
           "leak:libdbus-1.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
    return "race:libfontconfig.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libpango-1.0.so\n"
           "race:libglib-2.0.so\n"
           "race:libharfbuzz.so\n"
           "race:libcairo.so\n";
}
