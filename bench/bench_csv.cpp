// Reading whole CSV files with CCsvFile::Read, beside libcsv parsing the same
// bytes, both collecting the eight fields of a production-information line
// (date-time, five integers or texts, two reals) into records. Throughput is
// reported as bytes per second of the file on disk.
//
// Files: a production-information file of a header and 200 lines, and a
// 50 MB file of the same line shape, both written with CR LF as the
// equipment writes them; one line in ten quotes its serial number.
//
// Read the figures as a ratio: our bytes per second over libcsv's in the same
// run (libcsv's time over ours), so 1.0 is as fast as the peer. Build with
// RelWithDebInfo, the -O2 that Debian's libcsv is built with.

#include "library/csv.h"

#include <benchmark/benchmark.h>
#include <csv.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// One data line of the file; both readers fill it from the same column order, so their work stays
// comparable.
struct ITEM
{
    std::string strDateTime;
    int nToolNo;
    int nToolCounts;
    int nWorkCounts;
    int nWorkType;
    std::string strWorkSerial;
    double dMacro1;
    double dMacro2;
};

const size_t c_nLargeBytes = 50u * 1000u * 1000u;
const int c_nLargePasses = 5;

std::string s_strFolder;
std::string s_strSmall;
std::string s_strLarge;
// Prepare sets the paths and sizes before any benchmark runs. The registered benchmarks hold
// pointers to them, so they must live as long as the run.
size_t s_nSmallBytes = 0;
size_t s_nLargeBytes = 0;

// Builds line n purely from n, so every run parses identical data. For n = 61 it gives
// 15:01:01.061, then 62, 427, 183, 1, SN00000061, 0.061000 and -30.500000.
std::string MakeLine(int n)
{
    char szLine[160];
    // The quoted form carries a comma inside the quotes: n = 10 gives "SN00000010,A", which a
    // reader must keep as one field or every later column shifts.
    const char *pszSerialFormat = (n % 10 == 0) ? "\"SN%08d,A\"" : "SN%08d";
    char szSerial[32];
    snprintf(szSerial, sizeof(szSerial), pszSerialFormat, n);
    snprintf(szLine, sizeof(szLine), "2023/03/22 15:%02d:%02d.%03d,%d,%d,%d,%d,%s,%.6f,%.6f\r\n", (n / 60) % 60, n % 60,
             n % 1000, n % 200 + 1, n * 7 % 100000, n * 3 % 10000, n % 4, szSerial, n * 0.001, -n * 0.5);
    return szLine;
}

// Writes the header, then lines until either bound is met, and returns the bytes handed to the
// file, header included. The size is tested before each line, so the last line is always whole.
size_t WriteFile(const std::string &strPath, size_t nMinBytes, int nMaxLines)
{
    FILE *tp = fopen(strPath.c_str(), "wb");
    if (tp == NULL)
    {
        perror(strPath.c_str());
        exit(1);
    }
    size_t nBytes = 0;
    std::string strHeader =
        "DateTime,ToolNo,ToolCounts,WorkCounts,WorkType,WorkSerial,CustomMacroVal1,CustomMacroVal2\r\n";
    nBytes += fwrite(strHeader.data(), 1, strHeader.size(), tp);
    for (int n = 0; n < nMaxLines && nBytes < nMinBytes; n++)
    {
        std::string strLine = MakeLine(n);
        nBytes += fwrite(strLine.data(), 1, strLine.size(), tp);
    }
    fclose(tp);
    return nBytes;
}

void Prepare()
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char szTemplate[] = "/tmp/plovante-bench-csv-XXXXXX";
    if (mkdtemp(szTemplate) == NULL)
    {
        perror("mkdtemp");
        exit(1);
    }
    s_strFolder = szTemplate;
    s_strSmall = s_strFolder + "/products.csv";
    s_strLarge = s_strFolder + "/large.csv";
    // The largest size_t can't be reached here, so the 200 lines end the small file; for the large
    // one the line bound is out of reach and the bytes end it.
    s_nSmallBytes = WriteFile(s_strSmall, (size_t)-1, 200);
    s_nLargeBytes = WriteFile(s_strLarge, c_nLargeBytes, 1 << 30);
}

// rmdir removes only an empty folder, so both files go first.
void Cleanup()
{
    unlink(s_strSmall.c_str());
    unlink(s_strLarge.c_str());
    rmdir(s_strFolder.c_str());
}

// The collector's way: read the file whole, then take typed columns.
size_t ReadWithCsvFile(const std::string &strPath, std::vector<ITEM> &vecItems)
{
    CCsvFile file;
    file.SetFileName(strPath.c_str());
    if (!file.Read())
        return 0;
    vecItems.clear();
    for (int i = 1; i < file.GetCount(); i++)
    {
        const CCsv &csv = file.GetAt(i);
        ITEM tItem;
        tItem.strDateTime = (const char *)csv.GetString(0);
        tItem.nToolNo = csv.GetInt(1);
        tItem.nToolCounts = csv.GetInt(2);
        tItem.nWorkCounts = csv.GetInt(3);
        tItem.nWorkType = csv.GetInt(4);
        tItem.strWorkSerial = (const char *)csv.GetString(5);
        tItem.dMacro1 = csv.GetDouble(6);
        tItem.dMacro2 = csv.GetDouble(7);
        vecItems.push_back(tItem);
    }
    return vecItems.size();
}

// What the libcsv callbacks carry from call to call; it outlives each buffer, so a row may span
// two reads.
struct PEER_STATE
{
    std::vector<ITEM> *pItems;
    std::vector<std::string> vecFields;
    size_t nField;
    size_t nRow;
};

// Copies the field, because the parser reuses its memory afterwards. Fields past the eighth are
// counted but dropped.
void OnField(void *pField, size_t nLength, void *pData)
{
    PEER_STATE *pState = (PEER_STATE *)pData;
    if (pState->nField < pState->vecFields.size())
        pState->vecFields[pState->nField].assign((const char *)pField, nLength);
    pState->nField++;
}

void OnRow(int, void *pData)
{
    PEER_STATE *pState = (PEER_STATE *)pData;
    // The first row is the header: it is counted, not stored.
    if (pState->nRow++ > 0)
    {
        const std::vector<std::string> &v = pState->vecFields;
        ITEM tItem;
        tItem.strDateTime = v[0];
        tItem.nToolNo = atoi(v[1].c_str());
        tItem.nToolCounts = atoi(v[2].c_str());
        tItem.nWorkCounts = atoi(v[3].c_str());
        tItem.nWorkType = atoi(v[4].c_str());
        tItem.strWorkSerial = v[5];
        tItem.dMacro1 = strtod(v[6].c_str(), NULL);
        tItem.dMacro2 = strtod(v[7].c_str(), NULL);
        pState->pItems->push_back(tItem);
    }
    // Emptying the strings keeps a short row from inheriting values of the row before; its absent
    // numbers then convert to 0.
    pState->nField = 0;
    for (std::string &str : pState->vecFields)
        str.clear();
}

size_t ReadWithLibcsv(const std::string &strPath, std::vector<ITEM> &vecItems)
{
    FILE *tp = fopen(strPath.c_str(), "rb");
    if (tp == NULL)
        return 0;
    vecItems.clear();
    PEER_STATE tState;
    tState.pItems = &vecItems;
    // OnRow reads v[0] to v[7] without a check, so all eight must exist before parsing starts.
    tState.vecFields.resize(8);
    tState.nField = 0;
    tState.nRow = 0;
    struct csv_parser tParser;
    csv_init(&tParser, 0);
    static char s_szBuffer[1 << 16];
    size_t nRead;
    // Chunks end anywhere, even inside a field; the parser keeps the partial field until the next
    // call.
    while ((nRead = fread(s_szBuffer, 1, sizeof(s_szBuffer), tp)) > 0)
        csv_parse(&tParser, s_szBuffer, nRead, OnField, OnRow, &tState);
    // Delivers a last row that has no line end, so it must precede csv_free and the count.
    csv_fini(&tParser, OnField, OnRow, &tState);
    csv_free(&tParser);
    fclose(tp);
    return vecItems.size();
}

template <size_t (*Reader)(const std::string &, std::vector<ITEM> &)>
void BM_Read(benchmark::State &state, const std::string *pstrPath, const size_t *pnBytes)
{
    std::vector<ITEM> vecItems;
    Reader(*pstrPath, vecItems);
    for (auto _ : state)
    {
        size_t nItems = Reader(*pstrPath, vecItems);
        if (nItems == 0)
            state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(vecItems.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)*pnBytes);
    state.counters["items"] = (double)vecItems.size();
}

} // namespace

int main(int argc, char **argv)
{
    Prepare();
    benchmark::RegisterBenchmark("CCsvFile::Read/products_200", BM_Read<ReadWithCsvFile>, &s_strSmall, &s_nSmallBytes);
    benchmark::RegisterBenchmark("libcsv/products_200", BM_Read<ReadWithLibcsv>, &s_strSmall, &s_nSmallBytes);
    // Both readers get the same untimed warm-up pass and the same number of
    // timed passes, so neither is a cold single pass set against the other's
    // warm ones.
    benchmark::RegisterBenchmark("CCsvFile::Read/large_50MB", BM_Read<ReadWithCsvFile>, &s_strLarge, &s_nLargeBytes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(c_nLargePasses);
    benchmark::RegisterBenchmark("libcsv/large_50MB", BM_Read<ReadWithLibcsv>, &s_strLarge, &s_nLargeBytes)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(c_nLargePasses);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Cleanup();
    return 0;
}
