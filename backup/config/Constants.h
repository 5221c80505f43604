#pragma once
// Registry locations of Brackenhold, below HKEY_CURRENT_USER. Full paths begin with "\" so
// they are absolute for TSafeRegistry::OpenKey.

// The maker's branch shared by both programs.
inline constexpr char RegMakerKey[] = "\\Software\\Zelvanto";
// The program root, and the same path without the leading separator (the form the settings
// script export takes).
inline constexpr char RegRootKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0";
inline constexpr char RegBranchPath[] = "Software\\Zelvanto\\Brackenhold\\1.0";
inline constexpr char RegRootName[] = "HKEY_CURRENT_USER";

// Sub-key names below the root.
inline constexpr char RegMainName[] = "Main";
inline constexpr char RegStartupName[] = "Startup and Shutdown";
inline constexpr char RegPerformanceName[] = "Global Performance";
inline constexpr char RegLogDisplayName[] = "Log Display";
inline constexpr char RegLanguageName[] = "Interface Language";
inline constexpr char RegTasksDefaultsName[] = "Tasks Defaults";
inline constexpr char RegCompressorsName[] = "External Compressors";
inline constexpr char RegEncryptorsName[] = "External Encryptors";
inline constexpr char RegGroupsName[] = "Groups";
inline constexpr char RegTasksName[] = "Tasks";
inline constexpr char RegTempName[] = "Temp";

// Full paths of the sub-keys.
inline constexpr char RegMainKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Main";
inline constexpr char RegStartupKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Startup and Shutdown";
inline constexpr char RegPerformanceKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Global Performance";
inline constexpr char RegLogDisplayKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Log Display";
inline constexpr char RegLanguageKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Interface Language";
inline constexpr char RegTasksDefaultsKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks Defaults";
inline constexpr char RegCompressorsKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\External Compressors";
inline constexpr char RegEncryptorsKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\External Encryptors";
inline constexpr char RegGroupsKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Groups";
inline constexpr char RegTasksKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Tasks";
inline constexpr char RegTempKey[] = "\\Software\\Zelvanto\\Brackenhold\\1.0\\Temp";
