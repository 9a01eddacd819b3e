// How much a skin may ask for. A damaged or hostile skin that goes beyond
// these fails like any skin that cannot be built (or, for an image, like a
// missing image); it never exhausts the stack or the 32-bit address space.
// No platform headers.
#pragma once

namespace DuiLib {

// Element nesting, counted across included files. Skins nest a dozen
// levels; each level costs a few frames of the builder's, the layout's and
// the painting's recursion on a 1 MiB main-thread stack.
inline constexpr int kMaxSkinNesting = 64;
// Includes within includes: a file that includes itself, or two that
// include each other, stop here.
inline constexpr int kMaxIncludeDepth = 8;
// Included documents one build parses, each repetition of `count` counted:
// at most this many skin files of up to 4 MiB are read.
inline constexpr int kMaxIncludes = 256;
// Controls one build makes (a skin has a few hundred).
inline constexpr int kMaxSkinControls = 20000;
// Images the first-view planner asks the prefetch thread for.
inline constexpr int kMaxFirstViewImages = 256;

}  // namespace DuiLib
