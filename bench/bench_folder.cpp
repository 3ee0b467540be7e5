// One collector pass over an input folder of 10 000 files of which none is a
// data file (CollectFindDataFile, the search every collector pass makes),
// beside a plain readdir + lstat walk of the same folder, as find(1) makes.
//
// The files are named as a rename-mode archive leaves them ("..._00001.csv_"),
// in three cases of letters so that the finder's name order has folding to
// do. One folder has ASCII names, one Japanese names. The path conversion of
// a folder test (IsFolderExist, which every pass makes per input folder) is
// timed on its own.

#include "engine/collectpass.h"
#include "engine/common.h"
#include "platform/codepage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const int c_nFiles = 10000;

std::string s_strRoot;
std::string s_strAscii;
std::string s_strJapanese;

// The Japanese names are written here in CP932 (this file's literals are)
// and go to disk in UTF-8, as the platform's file functions store them.
void MakeFolder(const std::string &strFolder, const char *const apszStem[3])
{
    if (mkdir(strFolder.c_str(), 0755) != 0)
    {
        perror(strFolder.c_str());
        exit(1);
    }
    for (int n = 0; n < c_nFiles; n++)
    {
        char szName[128];
        snprintf(szName, sizeof(szName), "%s_%05d.csv_", apszStem[n % 3], n);
        std::string strName;
        if (!Cp932ToUtf8(szName, strlen(szName), strName))
            exit(1);
        std::string strPath = strFolder + "/" + strName;
        int fd = open(strPath.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
        {
            perror(strPath.c_str());
            exit(1);
        }
        close(fd);
    }
}

void Prepare()
{
    char szTemplate[] = "/tmp/plovante-bench-folder-XXXXXX";
    if (mkdtemp(szTemplate) == NULL)
    {
        perror("mkdtemp");
        exit(1);
    }
    s_strRoot = szTemplate;
    s_strAscii = s_strRoot + "/ascii";
    s_strJapanese = s_strRoot + "/japanese";
    static const char *const s_apszAscii[3] = {"ToolData", "tooldata", "TOOLDATA"};
    static const char *const s_apszJapanese[3] = {"工具データ", "ｺｳｸﾞデータ", "測定データ"};
    MakeFolder(s_strAscii, s_apszAscii);
    MakeFolder(s_strJapanese, s_apszJapanese);
}

void Cleanup()
{
    std::string strCommand = "rm -rf '" + s_strRoot + "'";
    if (system(strCommand.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", s_strRoot.c_str());
}

void BM_CollectPass(benchmark::State &state, const std::string *pstrFolder)
{
    // The root folders are ASCII, so their bytes are their CP932 form.
    CString strFolder(pstrFolder->c_str());
    for (auto _ : state)
    {
        CString strFilePath;
        if (CollectFindDataFile(strFolder, "Mining", strFilePath))
            state.SkipWithError("a data file was found");
        benchmark::DoNotOptimize(strFilePath);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * c_nFiles);
}

// What find(1) does per entry: read the listing, stat each entry without
// following links, descend into folders.
size_t WalkPeer(std::string &strPath)
{
    DIR *pDir = opendir(strPath.c_str());
    if (pDir == NULL)
        return 0;
    size_t nEntries = 0;
    size_t nBase = strPath.size();
    while (struct dirent *pEntry = readdir(pDir))
    {
        if (strcmp(pEntry->d_name, ".") == 0 || strcmp(pEntry->d_name, "..") == 0)
            continue;
        strPath.resize(nBase);
        strPath += '/';
        strPath += pEntry->d_name;
        struct stat st;
        if (lstat(strPath.c_str(), &st) != 0)
            continue;
        nEntries++;
        if (S_ISDIR(st.st_mode))
            nEntries += WalkPeer(strPath);
    }
    strPath.resize(nBase);
    closedir(pDir);
    return nEntries;
}

void BM_WalkPeer(benchmark::State &state, const std::string *pstrFolder)
{
    std::string strPath;
    for (auto _ : state)
    {
        strPath = *pstrFolder;
        size_t nEntries = WalkPeer(strPath);
        if (nEntries != (size_t)c_nFiles)
            state.SkipWithError("the walk missed entries");
        benchmark::DoNotOptimize(nEntries);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * c_nFiles);
}

void BM_IsFolderExist(benchmark::State &state, const std::string *pstrFolder)
{
    CString strFolder(pstrFolder->c_str());
    for (auto _ : state)
    {
        if (!IsFolderExist(strFolder))
            state.SkipWithError("folder missing");
    }
}

} // namespace

int main(int argc, char **argv)
{
    Prepare();
    benchmark::RegisterBenchmark("CollectFindDataFile/ascii_10000", BM_CollectPass, &s_strAscii)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("readdir+lstat/ascii_10000", BM_WalkPeer, &s_strAscii)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("CollectFindDataFile/japanese_10000", BM_CollectPass, &s_strJapanese)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("readdir+lstat/japanese_10000", BM_WalkPeer, &s_strJapanese)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("IsFolderExist/ascii_path", BM_IsFolderExist, &s_strAscii);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Cleanup();
    return 0;
}
