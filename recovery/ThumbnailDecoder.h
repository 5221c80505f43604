#pragma once
// The engine's picture decoder (Library_SetThumbnailDecoder in undelete.h), on Qt's image
// readers. The wizard installs it at start-up; the headless run needs no pictures.

#include "recovery/engine/undelete.h"

// Decodes data of the named format into a bitmap of at most maxSide pixels a side (aspect
// kept, 32-bit ARGB), or NULL when it cannot. Pictures of more than 200 million pixels are
// refused before decoding.
TEngineBitmap *DecodeThumbnail(const uint8_t *data, size_t size, const char *format, int32_t maxSide);

// Hands DecodeThumbnail to the engine.
void InstallThumbnailDecoder();
