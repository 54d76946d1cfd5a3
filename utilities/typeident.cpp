// typeident: names the swath format of a format id or a file name, or lists
// every supported format as text, bare ids or an HTML page.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "qz_utilframe.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_status.h"

namespace {

// In optstring a colon after a letter means that the option takes a value: -F and -I do, while -L,
// -K, -W, -V and -H stand alone. Both cases of each letter are listed, and the switch in main has
// a case label for each of the two.
constexpr qzu::ProgramSpec kProgram{
    .name = "TYPEIDENT",
    .description =
        "TYPEIDENT is an utility which identifies the swath data formats\n"
        "associated with SONARCORE format id's.  If no format id is specified,\n"
        "TYPEIDENT lists all of the currently supported formats.",
    .usage = "typeident [-Fformat -Ifile -L -K -V -W -H]",
    .optstring = "F:f:HhI:i:LlKkVvWw",
    .terminated_after_usage = false,
    .memory_list = false,
    .dbg2_column = 9,
};

// kDescribe is the default and prints the full text. The other two give terse output and differ
// only when a single format is asked for: list_formats prints bare ids for either.
enum Mode { kDescribe = 0, kIdOnly = 1, kRootAndId = 2 };

// Highest id the listings try, itself included, so each listing makes 1001 lookups from 0 upwards.
// A format numbered above this would still be found by -F but would be absent from every list.
constexpr int kLastFormatId = 1000;

// The sonar names on the page are fixed text and do not come from the library. A newly supported
// sonar needs its own line here, while the format entries printed after this head follow the
// library by themselves.
constexpr const char *kHtmlHead[] = {
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n",
    "<HTML>\n<HEAD>\n   <TITLE>QZ-Suite Supported Data Formats</TITLE>\n",
    "</HEAD>\n<BODY TEXT=\"#000000\" BGCOLOR=\"#FFFFFF\" LINK=\"#336699\" VLINK=\"#997040\" ALINK=\"#CC9900\">\n\n",
    "<CENTER><P><B><FONT SIZE=+2>QZ-Suite Supported Swath Data Formats</FONT></B></P></CENTER>\n\n",
    "<P>Each swath mapping sonar system outputs a data stream which includes\n",
    "some values or parameters unique to that system. In general, a number of\n",
    "different data formats have come into use for data from each of the sonar\n",
    "systems; many of these formats include only a subset of the original data\n",
    "stream. Internally, SONARCORE recognizes which sonar system each data format\n",
    "is associated with and uses a data structure including the complete data\n",
    "stream for that sonar. At present, formats associated with the following\n",
    "sonars are supported: </P>\n\n",
    "<UL>\n<LI>Sea Beam &quot;classic&quot; multibeam sonar </LI>\n\n",
    "<LI>Hydrosweep DS multibeam sonar </LI>\n\n",
    "<LI>Hydrosweep DS2 multibeam sonar </LI>\n\n",
    "<LI>Hydrosweep MD multibeam sonar </LI>\n\n",
    "<LI>Sea Beam 2000 multibeam sonar </LI>\n\n",
    "<LI>Sea Beam 2112 and 2136 multibeam sonars </LI>\n\n",
    "<LI>Sea Beam 2120 multibeam sonars </LI>\n\n",
    "<LI>Simrad EM12, EM121, EM950, and EM1000 multibeam sonars </LI>\n\n",
    "<LI>Simrad EM120, EM300, and EM3000 multibeam sonars</LI>\n\n",
    "<LI>Simrad EM122, EM302, EM710, and EM3002 multibeam sonars</LI>\n\n",
    "<LI>Simrad Mesotech SM2000 multibeam sonar</LI>\n\n",
    "<LI>Hawaii MR-1 shallow tow interferometric sonar </LI>\n\n",
    "<LI>ELAC Bottomchart and Bottomchart MkII shallow water multibeam sonars</LI>\n\n",
    "<LI>Reson Seabat multibeam sonars (e.g. 9001, 8081, 7125)</LI>\n\n",
    "<LI>WHOI DSL AMS-120 deep tow interferometric sonar </LI>\n\n",
    "<LI>Sea Scan sidescan sonar</LI>\n\n",
    "<LI>Furuno HS-1 multibeam sonar</LI>\n\n",
    "<LI>Edgetech sidescan and subbottom profiler sonars</LI>\n\n",
    "<LI>Imagenex DeltaT multibeam sonars</LI>\n\n",
    "<LI>Odom ES3 multibeam sonar</LI>\n\n",
    "</UL>\n\n",
    "<P>The following swath mapping sonar data formats are currently supported by QZ-Suite:</P>\n\n",
};

// The percent sign in the rule's width is literal text. list_formats therefore sends these strings
// through fputs; used as a printf format, the sign would be taken for the start of a conversion.
constexpr const char *kHtmlTail[] = {
    "\n<CENTER><P><BR>\n",
    "\n<P>\n<HR WIDTH=\"67%\"></P>\n\n",
    "\n</BODY>\n</HTML>\n",
};

// An id is listed once, under its current number: old ids come back rewritten.
bool current_description(int id, std::string &description, int &error) {
  // The library gets a copy, so id still holds the number asked for and the two can be compared.
  // If 12 came back as 11, say, 12 would be skipped and the format listed when the loop reaches
  // 11.
  int format = id;
  std::vector<char> buffer(QZ_DESCRIPTION_LENGTH, '\0');
  // On a false return description keeps the text of an earlier id, so callers may use it only
  // after true.
  if (qz_format_description(0, &format, buffer.data(), &error) != QZ_SUCCESS || format != id) return false;
  description = buffer.data();
  return true;
}

// The description in three pieces: before "Informal Description:", from it
// up to "Attributes:", and from there on less the final newline. A missing
// label leaves its pieces empty.
void print_html_format(int id, const std::string &description) {
  const std::string_view text(description);
  // find returns npos when the label is missing; min turns that into the end of the text, which
  // substr accepts as a start. With no informal label the whole description, final newline
  // included, becomes the first piece.
  const auto informal = std::min(text.find("Informal Description:"), text.size());
  // The search starts at the informal label, so an earlier "Attributes:" is not taken. In a text
  // of 100 characters with the labels at 40 and 70, the pieces are 0 to 39, 40 to 69 and 70 to 98.
  const auto attributes = std::max(informal, std::min(text.find("Attributes:", informal), text.size()));
  std::string_view last = text.substr(attributes);
  // The test matters because remove_suffix on an empty view is undefined.
  if (!last.empty()) last.remove_suffix(1);
  // The pieces are copied into strings because a string_view has no terminating zero, which %s
  // needs.
  const std::string first(text.substr(0, informal));
  const std::string second(text.substr(informal, attributes - informal));
  const std::string third(last);
  std::printf("\n<UL>\n<LI>SONARCORE Data Format ID:  %d </LI>\n", id);
  // This opens a second list inside the first, so that the three pieces sit indented below their
  // id. Both lists are closed together at the end, and each entry leaves the page balanced.
  std::printf("\n<UL>\n<LI>%s</LI>\n", first.c_str());
  std::printf("\n<LI>%s</LI>\n", second.c_str());
  std::printf("\n<LI>%s</LI>\n", third.c_str());
  std::printf("</UL>\n</UL>\n");
}

// HTML output takes precedence over mode, so -W together with -L or -K still prints the page.
void list_formats(bool html, int mode) {
  std::string description;
  int error = 0;
  if (html) {
    for (const char *text : kHtmlHead) std::fputs(text, stdout);
    for (int id = 0; id <= kLastFormatId; ++id)
      if (current_description(id, description, error)) print_html_format(id, description);
    for (const char *text : kHtmlTail) std::fputs(text, stdout);
  } else if (mode != kDescribe) {
    for (int id = 0; id <= kLastFormatId; ++id) {
      int format = id;
      // Bare ids need no description, so qz_format is asked instead, with the same rule as in
      // current_description: an id that comes back changed is not listed.
      if (qz_format(0, &format, &error) == QZ_SUCCESS && format == id) std::printf("%d\n", id);
    }
  } else {
    std::printf("\nSupported SONARCORE Formats:\n");
    for (int id = 0; id <= kLastFormatId; ++id)
      if (current_description(id, description, error))
        std::printf("\nSONARCORE Data Format ID:  %d\n%s", id, description.c_str());
  }
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  int format = 0;
  bool format_set = false;
  std::string file;
  bool file_given = false;
  int mode = kDescribe;
  bool html = false;

  // The "|| format_set" and "|| file_given" parts keep an earlier accepted value in force when a
  // later option of the same kind is refused. Of -L and -K the last one on the command line wins.
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'F':
      case 'f':
        format_set = frame.int_value(opt, format) || format_set;
        break;
      case 'I':
      case 'i':
        file_given = frame.name_value(opt, file) || file_given;
        break;
      case 'L':
      case 'l':
        mode = kIdOnly;
        break;
      case 'K':
      case 'k':
        mode = kRootAndId;
        break;
      case 'W':
      case 'w':
        html = true;
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        if (format_set) d("format", format);
        if (file_given) d("file", file);
      }))
    return *code;

  const int verbose = frame.verbose();
  int status = QZ_SUCCESS;
  int error = 0;
  // qz_format may replace format with another number, so the typed one is kept for the error
  // message.
  const int typed_format = format;
  // Without -I there is no file and so no root name; -K then prints an empty one.
  std::string root;

  auto report_unknown = [&] {
    if (file_given)
      std::printf("Program %s unable to infer format from filename %s\n", kProgram.name, file.c_str());
    else
      std::printf("Specified format %d invalid for QZ-Suite\n", typed_format);
  };
  // With -K the line holds the root name, a blank and the id; with -L only the id.
  auto print_terse = [&](int id) {
    if (mode == kIdOnly)
      std::printf("%d\n", id);
    else
      std::printf("%s %d\n", root.c_str(), id);
  };

  // Memory run out says nothing of the name or the number: the library's
  // message, never "unknown format".
  const auto lookup_failed = [&](const char *function) {
    const char *message = "";
    qz_error(verbose, error, &message);
    std::fprintf(stderr, "\nSONARCORE Error returned from function <%s>:\n%s\n", function, message);
    return frame.terminate(error);
  };

  // A file name goes before a format number: with both -I and -F the number is overwritten by the
  // one found for the file. With neither, the listing is the whole job and the query block below
  // is skipped.
  bool query = true;
  if (file_given) {
    std::vector<char> buffer(file.size() + 1, '\0');
    status = qz_get_format(verbose, file.c_str(), buffer.data(), &format, &error);
    root = buffer.data();
  } else if (format_set) {
    status = qz_format(verbose, &format, &error);
  } else {
    query = false;
    list_formats(html, mode);
    status = QZ_SUCCESS;
    error = 0;
  }

  if (query) {
    // Lack of memory has to be tested first, because the next branch takes any failure as an
    // unknown format.
    if (status != QZ_SUCCESS && error == QZ_ERROR_NO_MEMORY)
      return lookup_failed(file_given ? "qz_get_format" : "qz_format");
    // Format 0 counts as not recognised even when the call itself succeeded.
    if (status != QZ_SUCCESS || format == 0) {
      // The name needed the file's first bytes, and there is no file to read.
      if (error == QZ_ERROR_OPEN_FAIL)
        std::fprintf(stderr, "Program %s unable to open file %s to read its format\n", kProgram.name, file.c_str());
      // The terse modes print id 0 for an unknown format, so a calling script still gets one line
      // for its query.
      if (mode != kDescribe)
        print_terse(0);
      else
        report_unknown();
      // A lookup can succeed and yet give format 0, which leaves error at 0; the run must still
      // end as a failure.
      if (error == 0) error = QZ_ERROR_BAD_FORMAT;
      status = QZ_FAILURE;
    } else if (mode != kDescribe) {
      print_terse(format);
    } else {
      std::vector<char> description(QZ_DESCRIPTION_LENGTH, '\0');
      status = qz_format_description(verbose, &format, description.data(), &error);
      if (status == QZ_SUCCESS)
        std::printf("\nSONARCORE data format id: %d\n%s", format, description.data());
      else if (error == QZ_ERROR_NO_MEMORY)
        return lookup_failed("qz_format_description");
      else
        report_unknown();
    }
  }
  return frame.finish(status, error);
}
