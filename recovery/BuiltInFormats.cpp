#include "recovery/FileFormats.h"

#include <QSet>

namespace {

struct Row
{
    const char *title;
    const char *category;
    const char *extensions;
    const char *defaultExtension;
    const char *description;
    const char *prefix;
    int32_t signature;
    int32_t sizeKb;
};

const char *const kText = "Text Documents";
const char *const kMisc = "Misc. Documents";
const char *const kSheet = "Spreadsheet Documents";
const char *const kArc = "File Archives";
const char *const kExe = "Executable Files";
const char *const kImg = "Images";
const char *const kVideo = "Video";
const char *const kAudio = "Audio";

const Row kRows[] = {
    {"WRI", kText, "WRI", "WRI", "Microsoft Write", "document", 46, 2048},
    {"WPC", kText, "WPC", "WPC", "WordPerfect Format", "document", 42, 2048},
    {"RTF", kText, "RTF", "RTF", "Rich Text Format", "document", 41, 2048},
    {"PDF", kText, "PDF", "PDF", "Portable Document Format (Adobe Acrobat)", "adobe", 47, 10240},
    {"HLP", kMisc, "HLP", "HLP", "Windows Help File", "help", 43, 2048},
    {"CHM", kMisc, "CHM", "CHM", "HTML Help File", "help", 44, 2048},
    {"EPS", kMisc, "EPS", "EPS", "Adobe Encapsulated PostScript", "adobe", 82, 5120},
    {"WKS", kSheet, "WKS", "WKS", "Lotus 1-2-3/Symphony Document", "document", 48, 5120},
    {"WQ1", kSheet, "WQ1", "WQ1", "Quattro Pro Document", "document", 49, 5120},
    {"LIT", kText, "LIT", "LIT", "Microsoft Reader Document (Windows CE)", "document", 45, 3072},
    {"TXT", kText, "TXT", "TXT", "ASCII Text Document", "document", 40, 1024},
    {"DOC", kText, "DOC", "DOC", "Microsoft Word Document", "document", 12, 5120},
    {"XLS", kSheet, "XLS", "XLS", "Microsoft Excel Document", "document", 11, 5120},
    {"PPT", kMisc, "PPT", "PPT", "Microsoft PowerPoint Presentation", "presentation", 13, 5120},
    {"PUB", kMisc, "PUB", "PUB", "Microsoft Publisher Document", "document", 18, 10240},
    {"MPP", kMisc, "MPP", "MPP", "Microsoft Project Document", "document", 16, 10240},
    {"VSD", kMisc, "VSD", "VSD", "Microsoft Visio Document", "document", 15, 5120},
    {"WPS", kMisc, "WPS", "WPS", "Microsoft Works Document", "document", 17, 5120},
    {"MAX", kMisc, "MAX", "MAX", "3D Studio Max Model", "discreet", 30, 10240},
    {"3DS", kMisc, "3DS", "3DS", "3D Studio Max Model", "discreet", 81, 10240},
    {"VCF", kMisc, "VCF", "VCF", "Business Card (vCard)", "vCard", 50, 1024},
    {"XML", kMisc, "XML", "XML", "XML File", "xml", 51, 5120},
    {"HTML", kMisc, "HTM,HTML", "HTML", "HTML Hypertext Web Document", "web_document", 52, 1024},
    {"DBX", kMisc, "DBX", "DBX", "Outlook Express E-mail Folder", "outlook_express_data", 500, 10240},
    {"MDB", kMisc, "MDB", "MDB", "Microsoft Access Database", "access_database", 501, 10240},
    {"FLA", kMisc, "FLA", "FLA", "Macromedia Flash", "flash_document", 33, 3072},
    {"PST", kMisc, "PST,OST", "PST", "MS Outlook Personal Folders", "outlook", 250, 51200},
    {"OAB", kMisc, "OAB", "OAB", "MS Outlook Address Book", "outlook_address_book", 251, 5120},
    {"ZIP", kArc, "ZIP", "ZIP", "PkZIP/WinZIP Archive File", "archive", 300, 10240},
    {"RAR", kArc, "RAR", "RAR", "RAR Archive File", "archive", 310, 10240},
    {"TAR", kArc, "TAR", "TAR", "TAR Archive File", "archive", 330, 10240},
    {"ARJ", kArc, "ARJ", "ARJ", "ARJ Archive File", "archive", 320, 10240},
    {"GZIP", kArc, "GZIP", "GZIP", "GZIP Archive File", "archive", 331, 10240},
    {"GZ", kArc, "GZ", "GZ", "GZ Archive File", "archive", 334, 10240},
    {"ACE", kArc, "ACE", "ACE", "ACE Archive File", "archive", 332, 10240},
    {"LZH", kArc, "LZH", "LZH", "LZH Archive File", "archive", 333, 10240},
    {"HA", kArc, "HA", "HA", "HA Archive File", "archive", 334, 10240},
    {"HYP", kArc, "HYP", "HYP", "HYP Archive File", "archive", 335, 10240},
    {"CAB", kArc, "CAB", "CAB", "MS Cabinet File", "archive", 336, 10240},
    {"ZOO", kArc, "ZOO", "ZOO", "ZOO Archive File", "archive", 337, 10240},
    {"JAR", kArc, "JAR", "JAR", "JAR Archive File", "archive", 338, 10240},
    {"Z", kArc, "Z", "Z", "Z Archive File", "archive", 339, 10240},
    {"AIN", kArc, "AIN", "AIN", "AIN Archive File", "archive", 340, 10240},
    {"BZIP", kArc, "BZIP,BZI", "BZIP", "BZIP Archive File", "archive", 341, 10240},
    {"RK", kArc, "RK", "RK", "RK Archive File", "archive", 342, 10240},
    {"UC2", kArc, "UC2", "UC2", "UC2 Archive File", "archive", 343, 10240},
    {"7Z", kArc, "7Z", "7Z", "7Z Archive File", "archive", 345, 10240},
    {"EXE-DOS", kExe, "EXE", "EXE", "DOS Executable File", "executable", 400, 10240},
    {"EXE-PE", kExe, "EXE", "EXE", "PE Executable File", "executable", 401, 10240},
    {"EXE-NE", kExe, "EXE", "EXE", "NE Executable File", "executable", 402, 10240},
    {"EXE-LE", kExe, "EXE", "EXE", "LE Executable File", "executable", 403, 10240},
    {"EXE-OBJ", kExe, "EXE", "EXE", "OBJ Executable File", "executable", 410, 10240},
    {"EXE-LIBCOFF", kExe, "EXE", "EXE", "LIB-COFF Executable File", "executable", 411, 10240},
    {"EXE-LIBMS", kExe, "EXE", "EXE", "LIB MS Executable File", "executable", 412, 10240},
    {"EXE-ELF", kExe, "UNIX", "UNIX", "Unix Executable File", "unix_executable", 420, 10240},
    {"EXE-O", kExe, "O", "O", "Unix Executable File", "unix_executable", 421, 10240},
    {"JPEG", kImg, "JPG,JPEG,JPE", "JPG", "JPEG Image", "image", 83, 3072},
    {"BMP", kImg, "BMP", "BMP", "Bitmap Image", "image", 84, 10240},
    {"GIF", kImg, "GIF", "GIF", "GIF Image", "image", 85, 1024},
    {"RAW", kImg, "RAW", "RAW", "RAW Image", "image", 86, 10240},
    {"TIFF", kImg, "TIF,TIFF", "TIFF", "TIFF Image", "image", 87, 10240},
    {"PNG", kImg, "PNG", "PNG", "PNG Image", "image", 88, 1024},
    {"PSD", kImg, "PSD", "PSD", "Photoshop Document", "image", 89, 10240},
    {"ICO", kImg, "ICO", "ICO", "Icon File", "image", 90, 512},
    {"WMF", kImg, "WMF", "WMF", "Windows Metafile", "image", 91, 10240},
    {"TTF", kImg, "TTF", "TTF", "TrueType Font File", "image", 92, 3072},
    {"PSP", kImg, "PSP", "PSP", "Paint Shop Pro Image", "image", 93, 10240},
    {"CDR", kImg, "CDR", "CDR", "Corel Draw", "image", 94, 10240},
    {"XIF", kImg, "XIF", "XIF", "Xerox Image Format", "image", 95, 5120},
    {"RAF (1)", kImg, "RAF", "RAF", "Fuji-Film CCD-RAW Video", "image", 180, 51200},
    {"DWG", kImg, "DWG", "DWG", "AutoCAD Drawing Database", "image", 96, 20480},
    {"MRW", kImg, "MRW", "MRW", "Minolta RAW. Raster image from a Minolta digital camera", "image", 110, 20480},
    {"CRW", kImg, "CRW", "CRW", "Canon RAW. Photograph from a Canon camera", "image", 111, 20480},
    {"DCR", kImg, "DCR", "DCR", "Digital Camera RAW. Photograph from a Kodak digital camera", "image", 112, 20480},
    {"NEF", kImg, "NEF", "NEF", "Nikon Electronic Format. Raster image from a Nikon digital camera", "image", 114, 20480},
    {"ORF", kImg, "ORF", "ORF", "Olympus Raw Format. Raster image from an Olympus digital camera", "image", 115, 20480},
    {"PEF", kImg, "PEF", "PEF", "Pentax Electronic Format. Photograph from a Pentax camera", "image", 116, 20480},
    {"RAF (2)", kImg, "RAF", "RAF", "RAW Fuji. Raster image from a Fuji digital camera", "image", 117, 20480},
    {"SRF", kImg, "SRF", "SRF", "Sony RAW File. Photograph from a Sony digital camera", "image", 118, 20480},
    {"DjVu", kMisc, "DjVu", "DjVu", "Image compression by AT&T", "image", 60, 2048},
    {"AVI", kVideo, "AVI", "AVI", "AVI (RIFF Video Format)", "video", 130, 51200},
    {"MOV", kVideo, "MOV,QT,PKG,M2S,MPGX,MPM,QTIF,QTI", "MOV", "QuickTime (Rich Media Format)", "quicktime", 170, 51200},
    {"MP4", kVideo, "MP4", "MP4", "MPEG-4 Video File", "video", 141, 51200},
    {"WM", kVideo, "ASF,WMV,WM", "WM", "Windows Media Video (.ASF, .WMV, .WM)", "video", 160, 51200},
    {"RM", kVideo, "RM", "RM", "RealMedia File", "video", 150, 51200},
    {"MPEG", kVideo, "MPEG,MP1,MP2,MPG,MPE", "MPEG", "MPEG, MP1, MP2, MPG and MPE Formats", "video", 140, 51200},
    {"3GP", kVideo, "3GP", "3GP", "Mobile Phone Video", "mobile_video", 181, 5120},
    {"WAV", kAudio, "WAV", "WAV", "Windows Audio", "audio", 200, 51200},
    {"MP3", kAudio, "MP3", "MP3", "MPEG Layer III", "audio", 201, 10240},
    {"WMA", kAudio, "WMA", "WMA", "Windows Media Audio (.WMA)", "audio", 210, 10240},
    {"MIDI", kAudio, "MID,MIDI,KAR,RMI", "MID", "MIDI Audio (.MID, .MIDI, .KAR, .RMI)", "audio", 220, 2048},
    {"OGG", kAudio, "OGG", "OGG", "OGG Audio", "audio", 202, 10240},
    {"DSS", kAudio, "DSS", "DSS", "Digital Speech Standard", "audio", 221, 10240},
    {"AU", kAudio, "AU", "AU", "AU Audio (.AU, .SND)", "audio", 222, 5120},
    {"AIF", kAudio, "AIF", "AIF", "AIF Audio (.AIFF, .AIFC)", "audio", 223, 5120},
    {"M3U", kAudio, "M3U", "M3U", "M3U Play List File", "audio", 224, 1024},
    {"RIFF", kAudio, "RIFF,RIF", "RIFF", "RIFF Multimedia File", "audio", 225, 5120},
    {"VOC", kAudio, "VOC", "VOC", "Creative Voice File", "audio", 226, 3072},
    {"AVR", kAudio, "AVR", "AVR", "Audio Visual Research File", "audio", 227, 3072},
    {"SIS", kAudio, "SIS", "SIS", "Symbian OS Installer File", "symbian_installer", 265, 10240},
};

std::vector<TFormat> makeTable()
{
    const QSet<QString> searched{"DWG", "MRW", "CRW", "DCR", "NEF", "ORF", "PEF", "RAF (2)", "SRF"};
    const QSet<QString> preview{"DOC", "XLS", "PPT", "VSD", "JPEG", "BMP", "GIF", "ICO", "WMF"};
    const QSet<QString> firstOrder{"XML", "HTML", "DBX", "MDB", "FLA", "PST", "OAB", "DjVu", "3GP"};

    std::vector<TFormat> table;
    table.reserve(std::size(kRows));
    for (const Row &r : kRows) {
        TFormat f;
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
        f.RecoveryOrder = firstOrder.contains(f.Title) ? 0 : (f.Title == QLatin1String("RIFF") ? 999 : 50);
        f.Deleted = false;
        table.push_back(f);
    }
    return table;
}

} // namespace

const std::vector<TFormat> &BuiltInFormats()
{
    static const std::vector<TFormat> table = makeTable();
    return table;
}
