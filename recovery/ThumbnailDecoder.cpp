/*
 * Turns picture data in memory into a small bitmap for the engine, reading the dimensions first so
 * that large pictures can be refused or reduced during decoding.
 */
#include "recovery/ThumbnailDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdlib>
#include <cstring>

TEngineBitmap *DecodeThumbnail(const uint8_t *data, size_t size, const char *format, int32_t maxSide)
{
    if (!data || !format || maxSide <= 0)
        return nullptr;
    // Wraps the bytes without copying, so data must stay valid until the read is done.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QByteArray(format));
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) {
        // Multiplied in 64 bits: 50000 x 50000 would overflow an int.
        if (qint64(full.width()) * full.height() > 200'000'000)
            return nullptr; // refuse decompression bombs
        // With maxSide 100, a 4000 x 3000 picture is read at 200 x 150, then smoothly scaled to
        // 100 x 75.
        if (full.width() > maxSide * 4 || full.height() > maxSide * 4)
            reader.setScaledSize(full.scaled(maxSide * 2, maxSide * 2, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return nullptr;
    image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
    // The structure and its pixels are two separate C allocations, and both pass to the caller.
    auto *bmp = static_cast<TEngineBitmap *>(std::calloc(1, sizeof(TEngineBitmap)));
    if (!bmp)
        return nullptr;
    bmp->Width = image.width();
    bmp->Height = image.height();
    bmp->BytesPerLine = int32_t(image.bytesPerLine());
    bmp->Pixels = static_cast<uint8_t *>(std::malloc(size_t(image.sizeInBytes())));
    if (!bmp->Pixels) {
        std::free(bmp);
        return nullptr;
    }
    std::memcpy(bmp->Pixels, image.constBits(), size_t(image.sizeInBytes()));
    return bmp;
}

void InstallThumbnailDecoder() { Library_SetThumbnailDecoder(DecodeThumbnail); }
