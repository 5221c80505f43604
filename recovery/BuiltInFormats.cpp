/*
 * Holds the built-in table of file formats and turns it into the TFormat list that the rest of the
 * program reads. The data sits in kRows as plain constants, and makeTable() converts each row and
 * adds the flags, which are kept apart in three sets of titles. BuiltInFormats() runs that
 * conversion on its first call and hands out the same list from then on. A new format therefore
 * needs a row, and its title in a set if it should differ from the defaults.
 */
#include "recovery/FileFormats.h"

#include "recovery/engine/undelete.h"

#include <QSet>

namespace {

// One format as it is written in the table below. The rows are filled by position, so the order of
// the fields matters: six strings followed by two numbers means that swapped neighbours of the
// same type still compile. The pointers refer to string literals, which last as long as the
// program, so nothing here is owned or freed.
struct Row
{
    // Serves as the key into the title sets of makeTable() and must stay unique in the table. That
    // is why the two RAF rows are called "RAF (1)" and "RAF (2)".
    const char *title;
    const char *category;
    // Separated by commas without blanks, and without dots, as in "JPG,JPEG,JPE".
    const char *extensions;
    // The one extension given to files with generated names. It repeats an entry of the list
    // above, though not always the first: HTML has the list "HTM,HTML" and the default "HTML".
    const char *defaultExtension;
    const char *description;
    // Begins the generated name of a file that has neither a name nor an id: the PDF row's "adobe"
    // with number 7 gives "adobe_0007.PDF".
    const char *prefix;
    // Tells apart formats that share an extension, such as the several EXE rows.
    int32_t signature;
    // In units of 1024 bytes. EstimateSizes() takes it for the last hit of a list, which has no
    // following hit to measure against, so it is a rough figure and not a limit.
    int32_t sizeKb;
};

// Rows of one category share one constant, so that its spelling cannot differ between them.
const char *const kText = "Text Documents";
const char *const kMisc = "Misc. Documents";
const char *const kSheet = "Spreadsheet Documents";
const char *const kArc = "File Archives";
const char *const kExe = "Executable Files";
const char *const kImg = "Images";
const char *const kVideo = "Video";
const char *const kAudio = "Audio";

// The resulting list keeps the order of these rows. An extension does not identify a row: EXE
// stands in seven of them and RAF in two, so code that needs the exact format has to go by
// signature. The category does not follow from the position either, as DjVu stands beside the
// video rows but belongs to the miscellaneous documents.
const Row kRows[] = {
    {"WRI", kText, "WRI", "WRI", "Microsoft Write", "document", SIG_WRI, 2048},
    {"WPC", kText, "WPC", "WPC", "WordPerfect Format", "document", SIG_WPC, 2048},
    {"RTF", kText, "RTF", "RTF", "Rich Text Format", "document", SIG_RTF, 2048},
    {"PDF", kText, "PDF", "PDF", "Portable Document Format (Adobe Acrobat)", "adobe", SIG_PDF, 10240},
    {"HLP", kMisc, "HLP", "HLP", "Windows Help File", "help", SIG_HLP, 2048},
    {"CHM", kMisc, "CHM", "CHM", "HTML Help File", "help", SIG_CHM, 2048},
    {"EPS", kMisc, "EPS", "EPS", "Adobe Encapsulated PostScript", "adobe", SIG_EPS, 5120},
    {"WKS", kSheet, "WKS", "WKS", "Lotus 1-2-3/Symphony Document", "document", SIG_WKS, 5120},
    {"WQ1", kSheet, "WQ1", "WQ1", "Quattro Pro Document", "document", SIG_WQ1, 5120},
    {"LIT", kText, "LIT", "LIT", "Microsoft Reader Document (Windows CE)", "document", SIG_LIT, 3072},
    {"TXT", kText, "TXT", "TXT", "ASCII Text Document", "document", SIG_TXT, 1024},
    {"DOC", kText, "DOC", "DOC", "Microsoft Word Document", "document", SIG_DOC, 5120},
    {"XLS", kSheet, "XLS", "XLS", "Microsoft Excel Document", "document", SIG_XLS, 5120},
    {"PPT", kMisc, "PPT", "PPT", "Microsoft PowerPoint Presentation", "presentation", SIG_PPT, 5120},
    {"PUB", kMisc, "PUB", "PUB", "Microsoft Publisher Document", "document", SIG_PUB, 10240},
    {"MPP", kMisc, "MPP", "MPP", "Microsoft Project Document", "document", SIG_MPP, 10240},
    {"VSD", kMisc, "VSD", "VSD", "Microsoft Visio Document", "document", SIG_VSD, 5120},
    {"WPS", kMisc, "WPS", "WPS", "Microsoft Works Document", "document", SIG_WPS, 5120},
    {"MAX", kMisc, "MAX", "MAX", "3D Studio Max Model", "discreet", SIG_MAX, 10240},
    {"3DS", kMisc, "3DS", "3DS", "3D Studio Max Model", "discreet", SIG_3DS, 10240},
    {"VCF", kMisc, "VCF", "VCF", "Business Card (vCard)", "vCard", SIG_VCF, 1024},
    {"XML", kMisc, "XML", "XML", "XML File", "xml", SIG_XML, 5120},
    {"HTML", kMisc, "HTM,HTML", "HTML", "HTML Hypertext Web Document", "web_document", SIG_HTML, 1024},
    {"DBX", kMisc, "DBX", "DBX", "Outlook Express E-mail Folder", "outlook_express_data", SIG_DBX, 10240},
    {"MDB", kMisc, "MDB", "MDB", "Microsoft Access Database", "access_database", SIG_MDB, 10240},
    {"FLA", kMisc, "FLA", "FLA", "Macromedia Flash", "flash_document", SIG_FLA, 3072},
    {"PST", kMisc, "PST,OST", "PST", "MS Outlook Personal Folders", "outlook", SIG_PST, 51200},
    {"OAB", kMisc, "OAB", "OAB", "MS Outlook Address Book", "outlook_address_book", SIG_OAB, 5120},
    {"ZIP", kArc, "ZIP", "ZIP", "PkZIP/WinZIP Archive File", "archive", SIG_ZIP, 10240},
    {"RAR", kArc, "RAR", "RAR", "RAR Archive File", "archive", SIG_RAR, 10240},
    {"TAR", kArc, "TAR", "TAR", "TAR Archive File", "archive", SIG_TAR, 10240},
    {"ARJ", kArc, "ARJ", "ARJ", "ARJ Archive File", "archive", SIG_ARJ, 10240},
    {"GZIP", kArc, "GZIP", "GZIP", "GZIP Archive File", "archive", SIG_GZIP, 10240},
    {"GZ", kArc, "GZ", "GZ", "GZ Archive File", "archive", SIG_GZ, 10240},
    {"ACE", kArc, "ACE", "ACE", "ACE Archive File", "archive", SIG_ACE, 10240},
    {"LZH", kArc, "LZH", "LZH", "LZH Archive File", "archive", SIG_LZH, 10240},
    {"HA", kArc, "HA", "HA", "HA Archive File", "archive", SIG_HA, 10240},
    {"HYP", kArc, "HYP", "HYP", "HYP Archive File", "archive", SIG_HYP, 10240},
    {"CAB", kArc, "CAB", "CAB", "MS Cabinet File", "archive", SIG_CAB, 10240},
    {"ZOO", kArc, "ZOO", "ZOO", "ZOO Archive File", "archive", SIG_ZOO, 10240},
    {"JAR", kArc, "JAR", "JAR", "JAR Archive File", "archive", SIG_JAR, 10240},
    {"Z", kArc, "Z", "Z", "Z Archive File", "archive", SIG_Z, 10240},
    {"AIN", kArc, "AIN", "AIN", "AIN Archive File", "archive", SIG_AIN, 10240},
    {"BZIP", kArc, "BZIP,BZI", "BZIP", "BZIP Archive File", "archive", SIG_BZIP, 10240},
    {"RK", kArc, "RK", "RK", "RK Archive File", "archive", SIG_RK, 10240},
    {"UC2", kArc, "UC2", "UC2", "UC2 Archive File", "archive", SIG_UC2, 10240},
    {"7Z", kArc, "7Z", "7Z", "7Z Archive File", "archive", SIG_7Z, 10240},
    {"EXE-DOS", kExe, "EXE", "EXE", "DOS Executable File", "executable", SIG_EXE_DOS, 10240},
    {"EXE-PE", kExe, "EXE", "EXE", "PE Executable File", "executable", SIG_EXE_PE, 10240},
    {"EXE-NE", kExe, "EXE", "EXE", "NE Executable File", "executable", SIG_EXE_NE, 10240},
    {"EXE-LE", kExe, "EXE", "EXE", "LE Executable File", "executable", SIG_EXE_LE, 10240},
    {"EXE-OBJ", kExe, "EXE", "EXE", "OBJ Executable File", "executable", SIG_OBJ, 10240},
    {"EXE-LIBCOFF", kExe, "EXE", "EXE", "LIB-COFF Executable File", "executable", SIG_LIBCOFF, 10240},
    {"EXE-LIBMS", kExe, "EXE", "EXE", "LIB MS Executable File", "executable", SIG_LIBMS, 10240},
    {"EXE-ELF", kExe, "UNIX", "UNIX", "Unix Executable File", "unix_executable", SIG_ELF, 10240},
    {"EXE-O", kExe, "O", "O", "Unix Executable File", "unix_executable", SIG_ELF_O, 10240},
    {"JPEG", kImg, "JPG,JPEG,JPE", "JPG", "JPEG Image", "image", SIG_JPEG, 3072},
    {"BMP", kImg, "BMP", "BMP", "Bitmap Image", "image", SIG_BMP, 10240},
    {"GIF", kImg, "GIF", "GIF", "GIF Image", "image", SIG_GIF, 1024},
    {"RAW", kImg, "RAW", "RAW", "RAW Image", "image", SIG_RAW, 10240},
    {"TIFF", kImg, "TIF,TIFF", "TIFF", "TIFF Image", "image", SIG_TIFF, 10240},
    {"PNG", kImg, "PNG", "PNG", "PNG Image", "image", SIG_PNG, 1024},
    {"PSD", kImg, "PSD", "PSD", "Photoshop Document", "image", SIG_PSD, 10240},
    {"ICO", kImg, "ICO", "ICO", "Icon File", "image", SIG_ICO, 512},
    {"WMF", kImg, "WMF", "WMF", "Windows Metafile", "image", SIG_WMF, 10240},
    {"TTF", kImg, "TTF", "TTF", "TrueType Font File", "image", SIG_TTF, 3072},
    {"PSP", kImg, "PSP", "PSP", "Paint Shop Pro Image", "image", SIG_PSP, 10240},
    {"CDR", kImg, "CDR", "CDR", "Corel Draw", "image", SIG_CDR, 10240},
    {"XIF", kImg, "XIF", "XIF", "Xerox Image Format", "image", SIG_XIF, 5120},
    {"RAF (1)", kImg, "RAF", "RAF", "Fuji-Film CCD-RAW Video", "image", SIG_RAF1, 51200},
    {"DWG", kImg, "DWG", "DWG", "AutoCAD Drawing Database", "image", SIG_DWG, 20480},
    {"MRW", kImg, "MRW", "MRW", "Minolta RAW. Raster image from a Minolta digital camera", "image", SIG_MRW,
     20480},
    {"CRW", kImg, "CRW", "CRW", "Canon RAW. Photograph from a Canon camera", "image", SIG_CRW, 20480},
    {"DCR", kImg, "DCR", "DCR", "Digital Camera RAW. Photograph from a Kodak digital camera", "image",
     SIG_DCR, 20480},
    {"NEF", kImg, "NEF", "NEF", "Nikon Electronic Format. Raster image from a Nikon digital camera", "image",
     SIG_NEF, 20480},
    {"ORF", kImg, "ORF", "ORF", "Olympus Raw Format. Raster image from an Olympus digital camera", "image",
     SIG_ORF, 20480},
    {"PEF", kImg, "PEF", "PEF", "Pentax Electronic Format. Photograph from a Pentax camera", "image", SIG_PEF,
     20480},
    {"RAF (2)", kImg, "RAF", "RAF", "RAW Fuji. Raster image from a Fuji digital camera", "image", SIG_RAF2,
     20480},
    {"SRF", kImg, "SRF", "SRF", "Sony RAW File. Photograph from a Sony digital camera", "image", SIG_SRF,
     20480},
    {"DjVu", kMisc, "DjVu", "DjVu", "Image compression by AT&T", "image", SIG_DJVU, 2048},
    {"AVI", kVideo, "AVI", "AVI", "AVI (RIFF Video Format)", "video", SIG_AVI, 51200},
    {"MOV", kVideo, "MOV,QT,PKG,M2S,MPGX,MPM,QTIF,QTI", "MOV", "QuickTime (Rich Media Format)", "quicktime",
     SIG_MOV, 51200},
    {"MP4", kVideo, "MP4", "MP4", "MPEG-4 Video File", "video", SIG_MP4, 51200},
    {"WM", kVideo, "ASF,WMV,WM", "WM", "Windows Media Video (.ASF, .WMV, .WM)", "video", SIG_WM, 51200},
    {"RM", kVideo, "RM", "RM", "RealMedia File", "video", SIG_RM, 51200},
    {"MPEG", kVideo, "MPEG,MP1,MP2,MPG,MPE", "MPEG", "MPEG, MP1, MP2, MPG and MPE Formats", "video", SIG_MPEG,
     51200},
    {"3GP", kVideo, "3GP", "3GP", "Mobile Phone Video", "mobile_video", SIG_3GP, 5120},
    {"WAV", kAudio, "WAV", "WAV", "Windows Audio", "audio", SIG_WAV, 51200},
    {"MP3", kAudio, "MP3", "MP3", "MPEG Layer III", "audio", SIG_MP3, 10240},
    {"WMA", kAudio, "WMA", "WMA", "Windows Media Audio (.WMA)", "audio", SIG_WMA, 10240},
    {"MIDI", kAudio, "MID,MIDI,KAR,RMI", "MID", "MIDI Audio (.MID, .MIDI, .KAR, .RMI)", "audio", SIG_MIDI,
     2048},
    {"OGG", kAudio, "OGG", "OGG", "OGG Audio", "audio", SIG_OGG, 10240},
    {"DSS", kAudio, "DSS", "DSS", "Digital Speech Standard", "audio", SIG_DSS, 10240},
    {"AU", kAudio, "AU", "AU", "AU Audio (.AU, .SND)", "audio", SIG_AU, 5120},
    {"AIF", kAudio, "AIF", "AIF", "AIF Audio (.AIFF, .AIFC)", "audio", SIG_AIF, 5120},
    {"M3U", kAudio, "M3U", "M3U", "M3U Play List File", "audio", SIG_M3U, 1024},
    {"RIFF", kAudio, "RIFF,RIF", "RIFF", "RIFF Multimedia File", "audio", SIG_RIFF, 5120},
    {"VOC", kAudio, "VOC", "VOC", "Creative Voice File", "audio", SIG_VOC, 3072},
    {"AVR", kAudio, "AVR", "AVR", "Audio Visual Research File", "audio", SIG_AVR, 3072},
    {"SIS", kAudio, "SIS", "SIS", "Symbian OS Installer File", "symbian_installer", SIG_SIS, 10240},
};

// Builds the list by copying the row's fields and then looking its title up in the three sets. For
// HTML this gives Search false, PreviewAvailable false and RecoveryOrder 0; for JPEG it gives
// false, true and 50.
std::vector<TFormat> makeTable()
{
    // The sets are matched against whole titles, with case. A title renamed in kRows but not here
    // is no error; the format just falls back to the default value. Of the two RAF rows only the
    // second is in this set.
    const QSet<QString> searched{QStringLiteral("DWG"), QStringLiteral("MRW"),     QStringLiteral("CRW"),
                                 QStringLiteral("DCR"), QStringLiteral("NEF"),     QStringLiteral("ORF"),
                                 QStringLiteral("PEF"), QStringLiteral("RAF (2)"), QStringLiteral("SRF")};
    // Read by TBaseElement::HasPreview(). Being an image is not enough to be listed: PNG and TIFF
    // get false.
    const QSet<QString> preview{QStringLiteral("DOC"), QStringLiteral("XLS"),  QStringLiteral("PPT"),
                                QStringLiteral("VSD"), QStringLiteral("JPEG"), QStringLiteral("BMP"),
                                QStringLiteral("GIF"), QStringLiteral("ICO"),  QStringLiteral("WMF")};
    // These titles get the lowest RecoveryOrder, 0. Case matters for "DjVu", which has to be
    // spelled as in its row.
    const QSet<QString> firstOrder{QStringLiteral("XML"), QStringLiteral("HTML"), QStringLiteral("DBX"),
                                   QStringLiteral("MDB"), QStringLiteral("FLA"),  QStringLiteral("PST"),
                                   QStringLiteral("OAB"), QStringLiteral("DjVu"), QStringLiteral("3GP")};

    std::vector<TFormat> table;
    // The size comes from the array itself, so adding a row needs no count to be changed.
    table.reserve(std::size(kRows));
    for (const Row &r : kRows) {
        TFormat f;
        // The title has to be set before the lookups further down, which read it from f. The
        // literals are read as Latin-1, one byte per character, so a row must not contain UTF-8
        // text beyond ASCII.
        f.Title = QString::fromLatin1(r.title);
        f.Category = QString::fromLatin1(r.category);
        f.FileExtensions = QString::fromLatin1(r.extensions);
        f.DefaultExtension = QString::fromLatin1(r.defaultExtension);
        f.Description = QString::fromLatin1(r.description);
        f.FilePrefix = QString::fromLatin1(r.prefix);
        f.SignatureId = r.signature;
        f.DefaultSizeKb = r.sizeKb;
        f.Search = searched.contains(f.Title);
        f.PreviewAvailable = preview.contains(f.Title);
        // Three levels: 0 for the titles in firstOrder, 999 for RIFF and 50 for the others. AVI
        // and WAV files are RIFF containers as well; their own rows get 50, well apart from the
        // general row's 999.
        f.RecoveryOrder = firstOrder.contains(f.Title) ? 0 : (f.Title == QLatin1String("RIFF") ? 999 : 50);
        f.Deleted = false;
        table.push_back(f);
    }
    return table;
}

} // namespace

// Gives every caller the same list, by const reference. Code that wants to change a flag or add
// formats has to work on a copy.
const std::vector<TFormat> &BuiltInFormats()
{
    // Built on the first call; the language makes other threads wait until it is complete. The
    // list is not changed afterwards, so references and pointers to its entries hold until the
    // static objects are destroyed at exit.
    static const std::vector<TFormat> table = makeTable();
    return table;
}
