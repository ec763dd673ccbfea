/*
 * Turns the arguments into one checked request, or into a request whose action is a usage error
 * with the problem as its text. Qt splits the options; a chain of readers then fills the shared
 * request, each returning an empty string when content, and the first problem ends the parse.
 * Their order matters, since later readers rely on fields that earlier ones set. Destination
 * checks that depend on the recordings' names can be run again by the caller once those names are
 * known.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "archive/archive_connection.h"
#include "archive/recording_files.h"
#include "files/destination_check.h"
#include "files/file_path.h"
#include "files/same_file.h"
#include "plot/figure_image_path.h"
#include "session/output_name.h"

namespace motion {
namespace {

const std::string program_name = "motion-export-cli";

std::vector<std::string> utf8(const QStringList& texts) {
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(texts.size()));
  for (const auto& text : texts) result.push_back(text.toStdString());
  return result;
}

// The message travels in `text`, the field that also carries the help and the version, so a caller
// has to look at `what` before it uses the text. The other fields keep their initial values.
command_line_request usage_error(std::string what) {
  command_line_request request;
  request.what = command_line_request::action::usage_error;
  request.text = std::move(what);
  return request;
}

// An option that takes a path may be given once; its value is that path, or empty if absent.
bool single_value(const QCommandLineParser& parser, const QCommandLineOption& option,
                  std::string& value, std::string& problem) {
  // Qt collects a value for each time the option was given, under its short or its long name, so
  // "-o a --output b" yields two values and is refused. On a refusal `value` is left as it was.
  const QStringList values = parser.values(option);
  const QString name = "--" + option.names().constLast();
  if (values.size() > 1) {
    problem = name.toStdString() + " is given more than once";
    return false;
  }
  if (!values.isEmpty() && values.front().isEmpty()) {
    problem = name.toStdString() + " needs a path, not an empty text";
    return false;
  }
  value = values.isEmpty() ? std::string() : values.front().toStdString();
  return true;
}

// The elements of a u8string are char8_t, so they are copied into a plain string one by one.
// path.string() would go through the system's code page on Windows and could lose characters.
std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Whether `path` names a folder that is there (no file can replace one).
bool is_folder(const std::string& path) {
  // With an error code passed in, is_directory answers false instead of throwing, so a path that
  // is missing or cannot be examined does not count as a folder here.
  std::error_code error;
  return std::filesystem::is_directory(to_fs_path(path), error);
}

std::string folder_given_for_a_file(const std::string& option, const std::string& path) {
  return option + " needs a file's path, and \"" + path + "\" is a folder";
}

// What the user typed for the option Qt names by `name` alone ("bogus" for --bogus=1, "x" for the
// x in -qx), found by reading the arguments as Qt does: the value of an option that takes one is
// no option, nor is anything after "--".
QString as_typed(const QStringList& arguments, const QString& name,
                 const QList<QCommandLineOption>& options) {
  // An option takes a value exactly when it was declared with a value name. A name that is not
  // among the options counts as taking none, so the argument after it is still examined.
  const auto takes_value = [&](const QString& option_name) {
    for (const auto& option : options)
      if (option.names().contains(option_name)) return !option.valueName().isEmpty();
    return false;
  };
  // The search starts at 1 because the first argument is the program itself.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == "--") break;
    if (argument.startsWith("--")) {
      // The part before "=" is what gets compared: "--bogus=1" gives "--bogus", whose text after
      // the dashes is "bogus".
      const QString typed = argument.section('=', 0, 0);
      if (typed.mid(2) == name) return typed;
      // The value in "--plot --bogus" belongs to --plot and must be stepped over, or it would be
      // taken for the unknown option. In "--plot=a.png" the value is already inside the argument,
      // so the next argument is not skipped.
      if (!argument.contains('=') && takes_value(typed.mid(2))) ++i;
    } else if (argument.startsWith('-')) {
      // Short options run together: -qo PATH is -q -o PATH.
      for (qsizetype c = 1; c < argument.size(); ++c) {
        const QString letter = argument.mid(c, 1);
        // A letter from a run is shown with the run it stood in: for "-qx" and the name "x" the
        // result is -x (in "-qx"). A lone "-x" is returned as it is.
        if (letter == name)
          return argument.size() == 2 ? argument : "-" + letter + " (in \"" + argument + "\")";
        // After a letter that takes a value, the rest of the argument is that value, as in -oPATH,
        // so its characters are not read as options. Only when the letter is the last one, as in
        // -qo, is the value the next argument, which is then skipped.
        if (takes_value(letter)) {
          if (c + 1 == argument.size()) ++i;
          break;
        }
      }
    }
  }
  // Reached when the walk over the arguments did not meet the name; the dashes are then chosen by
  // its length.
  return (name.size() == 1 ? "-" : "--") + name;
}

// What an option's value is, as a usage error names it.
std::string value_in_words(const QString& value_name) {
  // The keys are the value names that the options below are declared with, compared as whole
  // texts, so a value name changed there needs the same change here.
  static const std::pair<const char*, const char*> names[] = {{"PATH", "a path"},
                                                              {"DIR", "a folder"},
                                                              {"NAME", "an archive's name"},
                                                              {"ID", "a patient ID"},
                                                              {"YYYYMMDD", "a date (YYYYMMDD)"},
                                                              {"UID", "a study instance UID"}};
  for (const auto& [name, words] : names)
    if (value_name == name) return words;
  return "a number";
}

// What is wrong with a command line that Qt could not read, said as the other usage errors say it
// and naming the option as typed. Qt's own text stays where it names no option.
std::string parse_problem(const QCommandLineParser& parser, const QStringList& arguments,
                          const QList<QCommandLineOption>& options) {
  // Unknown options are dealt with first, and only the first of them is named, even when several
  // were typed.
  if (!parser.unknownOptionNames().isEmpty())
    return as_typed(arguments, parser.unknownOptionNames().constFirst(), options).toStdString() +
           " is not an option";
  // A value missing after an option that takes one, or given to one that takes none: Qt quotes
  // the option as typed.
  const QString text = parser.errorText();
  // The text between the first and the last quote is taken as the option. From "Missing value
  // after '--plot'." comes "--plot", and the message becomes "--plot needs a path after it". With
  // no quote, or a single one, `close` is not beyond `open` and Qt's text is kept.
  const qsizetype open = text.indexOf('\''), close = text.lastIndexOf('\'');
  if (open < 0 || close <= open) return text.toStdString();
  const QString typed = text.mid(open + 1, close - open - 1);
  QString name = typed;
  while (name.startsWith('-')) name.remove(0, 1);
  // Which of the two faults it was follows from the declaration: an option without a value name
  // can only have been given a value too many, and one with a value name can only lack it. The
  // search goes by the bare name, while the message keeps the dashes as typed.
  for (const auto& option : options) {
    if (!option.names().contains(name)) continue;
    if (option.valueName().isEmpty()) return typed.toStdString() + " takes no value";
    return typed.toStdString() + " needs " + value_in_words(option.valueName()) + " after it";
  }
  return text.toStdString();
}

// The tolerance's text as a positive finite number, read as C reads numbers whatever the locale.
std::optional<double> tolerance_of(const std::string& text) {
  // The number has to fill the whole text: for "2mm" reading stops at the "m", so `end` is not the
  // end of the text and the value is refused. from_chars also accepts "inf" and "nan", which is
  // why finiteness is tested separately, and it reports 1e999 as out of range. An empty text is an
  // error too.
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0)
    return std::nullopt;
  return value;
}

}  // namespace

// Gives the first destination that cannot be written, in the words of a usage error, or an empty
// string. With an archive the caller runs it twice: before the fetch `datafiles` is empty and the
// check beside the first file is passed over, and after the fetch that check takes part.
std::string unwritable_destination_problem(const command_line_request& request) {
  // The fetch folder first: with an archive, the recordings are written before anything else.
  if (!request.archive_name.empty()) {
    std::error_code error;
    // The current folder is looked up even when a fetch folder is given, but it is used only
    // without one. The message then shows its full path, so the user learns where the recordings
    // would have gone.
    const std::string current = utf8_path(std::filesystem::current_path(error));
    const bool given = !request.fetch_folder.empty();
    if (const auto fault =
            fetch_folder_fault(given ? request.fetch_folder : current, request.patient_id);
        !fault.empty()) {
      const std::string into =
          given ? "\"" + request.fetch_folder + "\"" : "the current folder \"" + current + "\"";
      return "the recordings cannot be fetched into " + into + ": " + fault +
             "; choose another folder with --fetch-to DIR";
    }
  }
  std::error_code error;
  // Beside a first file that is missing, reading it says what is wrong, before anything is
  // written. With an archive, the first file is known only once it is fetched.
  const std::string first = request.datafiles.empty() ? std::string() : request.datafiles.front();
  // This covers only the default place of the text file. A path given with -o is an entry of
  // `output_files` and is tried in the loop below.
  if (!first.empty() && request.output_file.empty() &&
      std::filesystem::exists(to_fs_path(first), error)) {
    const std::string text_file = output_file_for(first);
    if (const auto fault = destination_fault_of(text_file, write_way::in_place))
      return text_file + ": cannot create the text file: " + describe(*fault) +
             "; choose another place for it with -o PATH";
  }
  for (const output_file& output : output_files) {
    // `output.path` is a pointer to a member of the request, so one loop can read the field of
    // each output. An empty field means that the option was not given.
    const std::string& path = request.*output.path;
    if (path.empty()) continue;
    const auto fault = destination_fault_of(path, output.way);
    if (!fault) continue;
    // A folder gets the same wording here as in the clash check of the parse, so the user reads
    // one message for it whichever check finds it.
    if (fault->what == destination_fault::kind::is_folder)
      return folder_given_for_a_file(output.option, path);
    return std::string(output.option) + " \"" + path + "\" cannot be written: " + describe(*fault);
  }
  return {};
}

// Without recordings the default name of the text file cannot be worked out, so the answer is
// empty. This is the case for an archive before its fetch, and the caller asks again once
// `datafiles` is filled. It also asks again after expanding patterns, as the first file may then
// be another one.
std::string summary_destination_problem(const command_line_request& request) {
  if (request.datafiles.empty()) return {};
  const std::string text_file = request.output_file.empty()
                                    ? output_file_for(request.datafiles.front())
                                    : request.output_file;
  // The figure is checked against -o as it is parsed; without -o its extension is not the text
  // file's.
  for (const output_file& output : output_files) {
    const std::string& path = request.*output.path;
    if (output.from_figures && !path.empty() && same_file(path, text_file))
      return std::string("the text file and ") + output.called + " cannot both be written to \"" +
             text_file + "\"";
  }
  return {};
}

// Filing the report is asked for separately because it has no path of its own in `output_files`.
// The parse uses the answer to refuse settings that nothing would use, and the export uses it to
// decide whether the figures are worked out at all.
bool figures_written(const command_line_request& request) {
  return request.file_report ||
         std::any_of(std::begin(output_files), std::end(output_files),
                     [&](const output_file& output) {
                       return output.from_figures && !(request.*output.path).empty();
                     });
}

namespace {

// The options, each with its help text: the one place they are described.
struct cli_options {
  // The long name stands last in the list because the messages take the last name, so a problem
  // with -o is reported as --output. The value name does two jobs: it makes the option take a
  // value, and it selects the wording for a missing one.
  QCommandLineOption output{
      {"o", "output"}, "Write the text file at PATH instead of beside the first file.", "PATH"};
  QCommandLineOption plot{
      "plot",
      "Also draw the three motion traces, as the trace window shows them, into PATH: a PNG image "
      "of 2000 x 800 pixels or a 20 x 8 inch PDF page, by PATH's extension (.png or .pdf).",
      "PATH"};
  QCommandLineOption summary{
      "summary",
      "Also write the motion figures of each recording and of all together (samples, reference, "
      "min, max, mean, sd, rms, percentiles of the displacement, largest step, drift per minute, "
      "share outside the tolerance) as a tab-separated file at PATH, after the text file; lengths "
      "in millimetres.",
      "PATH"};
  QCommandLineOption report{
      "report",
      "Also write the session report, a PDF page to sign and file: the patient's and the "
      "recordings' identifiers, the traces with the tolerance band, the motion figures, the "
      "files' checksums and the Review, \"Not reviewed\" with its lines to sign by hand, at PATH, "
      "after the text file. Recordings of several patients (told apart by PatientID, "
      "IssuerOfPatientID and PatientName) get no report: make one per patient.",
      "PATH"};
  QCommandLineOption report_dicom{
      "report-dicom",
      "Also write the session report as a DICOM document (Encapsulated PDF) at PATH, to file in "
      "the archive: the PDF of --report inside, filed under the recordings' patient and study "
      "(the latest study where they are of several), in a new series \"Motion review\". "
      "Recordings of several patients, or without PatientID or StudyInstanceUID, give none.",
      "PATH"};
  // Having no value name makes this a plain switch. Qt keeps no values for it, so a repetition has
  // to be found by counting its name.
  QCommandLineOption file_report{
      "file-report",
      "With --archive: also store the session report as a DICOM document, as --report-dicom "
      "writes it, into that archive (C-STORE) and wait for its answer, last of all, then say "
      "which study it is filed in. An archive that refuses or fails it is an error; the files "
      "written stay."};
  // The default is only told here, not set: when the option is absent the request keeps the
  // tolerance it was created with, so that initial value and this text have to agree.
  QCommandLineOption tolerance{
      "tolerance",
      "The tolerance for the outside_percent of --summary and the reports, a positive number in "
      "millimetres for lengths, otherwise in the channels' own units (default 2).",
      "T"};
  QCommandLineOption reference{
      "reference",
      "What the displacement d of --summary and the reports is taken against: first-second (the "
      "median of each recording's first second of values; the default) or zero (d = value, for "
      "recorders that write each channel as the displacement from their own reference "
      "position).",
      "R"};
  QCommandLineOption quiet{
      {"q", "quiet"},
      "Print no progress lines, nor, with --archive, the closing lines Written - PATH (a file "
      "written that no option named) and Filed - in NAME, study DATE ACCESSION (the report "
      "--file-report filed)."};
  // The adjacent string pieces are joined across the #ifdef, so each branch has to end the help
  // text with its own comma before the value name.
  QCommandLineOption archives{
      "archives",
      "Read the archives (PACS) from the configuration file at PATH instead of the user's "
#ifdef _WIN32
      "(%APPDATA%\\motion-export\\archives.ini) or the machine's "
      "(%ProgramData%\\motion-export\\archives.ini).",
#else
      "(~/.config/motion-export/archives.ini) or the machine's (/etc/motion-export/archives.ini).",
#endif
      "PATH"};
  QCommandLineOption archives_check{
      "archives-check",
      "Connect to the archive NAME of the configuration, say what it is (host, port, AE titles, "
      "TLS or not) and whether it answers an echo, and exit.",
      "NAME"};
  QCommandLineOption archive{
      "archive",
      "Take the recordings from the archive NAME of the configuration instead of FILE arguments: "
      "those of --patient, fetched into --fetch-to and exported in the order of their start.",
      "NAME"};
  QCommandLineOption patient{
      "patient",
      "The patient whose recordings --archive takes: the exact patient ID (spaces at either end "
      "dropped), no pattern.",
      "ID"};
  QCommandLineOption from{"from", "With --archive: only studies of this date or later.",
                          "YYYYMMDD"};
  QCommandLineOption to{"to", "With --archive: only studies of this date or earlier.", "YYYYMMDD"};
  QCommandLineOption study{"study", "With --archive: only the study with this instance UID.",
                           "UID"};
  QCommandLineOption list{
      "list",
      "With --archive: print the patient's recordings, one tab-separated line each (patient ID, "
      "patient name, study date, study description, series description, recording start, SOP "
      "instance UID) after a header line, and fetch and write nothing."};
  QCommandLineOption fetch_to{
      "fetch-to",
      "With --archive: fetch the recordings into DIR/PATIENT_ID/ (default: the current folder), "
      "tried before the archive is asked; a recording already there is not fetched again.",
      "DIR"};
  QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
  QCommandLineOption version{"version", "Show the version and exit."};

  // The parser knows only the options in this list, so a new member has to be added here too. The
  // list holds copies, but the parser finds options by name, and the members can therefore still
  // be used to ask for their values.
  QList<QCommandLineOption> all() const {
    return {output,    plot,  summary,  report,         report_dicom, file_report, tolerance,
            reference, quiet, archives, archives_check, archive,      patient,     from,
            to,        study, list,     fetch_to,       help,         version};
  }
};

// The files the run writes besides the text file: each given once, the figure as .png or .pdf.
// What is wrong, or empty.
std::string read_outputs(const QCommandLineParser& parser, const cli_options& options,
                         command_line_request& request) {
  std::string problem;
  if (!single_value(parser, options.output, request.output_file, problem) ||
      !single_value(parser, options.plot, request.figure_file, problem))
    return problem;
  // The extension is settled at this point because it decides the kind of image, and a wrong one
  // is thus refused before any recording is read.
  if (!request.figure_file.empty() && !is_figure_image_path(request.figure_file))
    return "--plot needs a path ending in .png or .pdf, not \"" + request.figure_file + "\"";
  if (!request.figure_file.empty() && !request.output_file.empty() &&
      same_file(request.figure_file, request.output_file))
    return "the text file and the figure cannot both be written to \"" + request.output_file + "\"";
  if (!single_value(parser, options.summary, request.summary_file, problem) ||
      !single_value(parser, options.report, request.report_file, problem) ||
      !single_value(parser, options.report_dicom, request.report_dicom_file, problem))
    return problem;
  // optionNames lists a name once for each time it was typed, which makes a repeated switch
  // visible; isSet alone would not tell one from two.
  if (parser.optionNames().count("file-report") > 1) return "--file-report is given more than once";
  request.file_report = parser.isSet(options.file_report);
  return {};
}

// The figures' tolerance and reference, each only with --summary or a report; -q once.
std::string read_settings(const QCommandLineParser& parser, const cli_options& options,
                          command_line_request& request) {
  // This depends on the output paths and the filing switch already being in the request, so the
  // outputs have to be read before the settings.
  const bool figures_are_written = figures_written(request);
  if (parser.values(options.tolerance).size() > 1) return "--tolerance is given more than once";
  // The names are listed as typed, so both have to be added up: "-q --quiet" counts one of each
  // and is refused, as is "-qq".
  if (const QStringList names = parser.optionNames(); names.count("q") + names.count("quiet") > 1)
    return "--quiet is given more than once";
  if (parser.isSet(options.tolerance)) {
    const std::string text = parser.value(options.tolerance).toStdString();
    // The missing use is reported before the value is looked at, so "--tolerance abc" without a
    // summary or report is told that nothing uses it, not that the number is wrong.
    if (!figures_are_written)
      return "--tolerance is given without --summary, --report, --report-dicom or --file-report, "
             "and only they use it";
    const auto value = tolerance_of(text);
    if (!value) return "--tolerance needs a positive finite number, not \"" + text + "\"";
    request.tolerance = *value;
  }
  if (parser.values(options.reference).size() > 1) return "--reference is given more than once";
  if (parser.isSet(options.reference)) {
    const std::string text = parser.value(options.reference).toStdString();
    if (!figures_are_written)
      return "--reference is given without --summary, --report, --report-dicom or --file-report, "
             "and only they use it";
    const auto value = reference_named(text);
    if (!value) return "--reference needs first-second or zero, not \"" + text + "\"";
    request.reference = *value;
  }
  return {};
}

// What is written by `report` (a report) clashing with one of the files before it: the text
// file, the figure, the summary (and for the DICOM report, the PDF report); empty if none does.
std::string report_clash(const output_file& report, const command_line_request& request) {
  const std::string& path = request.*report.path;
  if (path.empty()) return {};
  // The walk stops at the report's own entry, so it is compared only with the outputs listed
  // before it. Each pair is thereby tested once, and the order of `output_files` decides which
  // output the message names first.
  for (const output_file& other : output_files) {
    if (other.path == report.path) break;
    const std::string& other_path = request.*other.path;
    if (!other_path.empty() && same_file(path, other_path))
      return std::string(other.called) + " and " + report.called + " cannot both be written to \"" +
             other_path + "\"";
  }
  return {};
}

// An option that takes a text may be given once, and not empty; empty if absent.
bool single_text(const QCommandLineParser& parser, const QCommandLineOption& option,
                 std::string& value, std::string& problem) {
  // `problem` has to be empty on entry, because the result is read from it at the end. Unlike the
  // version for paths, the message for an empty text takes its wording from the option's value
  // name, such as "a patient ID".
  const QStringList values = parser.values(option);
  const std::string name = "--" + option.names().constLast().toStdString();
  if (values.size() > 1)
    problem = name + " is given more than once";
  else if (!values.isEmpty() && values.front().isEmpty())
    problem = name + " needs " + value_in_words(option.valueName()) + ", not an empty text";
  else
    value = values.isEmpty() ? std::string() : values.front().toStdString();
  return problem.empty();
}

// What keeps `text` from being a date of the calendar written YYYYMMDD (empty if nothing does):
// another form, or a day that does not exist, said as a reader checks it.
std::string date_problem(const std::string& option, const std::string& text) {
  // The form is tested first because the conversions below rely on it: with exactly eight digits,
  // stoi and stoul cannot throw and the pieces cannot be short.
  if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos)
    return option + " needs a date written YYYYMMDD, not \"" + text + "\"";
  const std::chrono::year year(std::stoi(text.substr(0, 4)));
  const std::chrono::month month(std::stoul(text.substr(4, 2)));
  const std::chrono::day day(std::stoul(text.substr(6, 2)));
  // For 20230229 the month is valid and the day is not, and the message ends in "(February 2023
  // has 28 days)". For 20231301 it ends in "(there is no month 13)".
  if (std::chrono::year_month_day(year, month, day).ok()) return {};
  const std::string does_not_exist = option + " " + text + ": the date does not exist";
  // An invalid month has to leave here, before the table of names is indexed with month - 1: 00 or
  // 13 would point outside its twelve entries.
  if (!month.ok()) return does_not_exist + " (there is no month " + text.substr(4, 2) + ")";
  static const char* const month_names[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
  // The calendar gives the last day of that month in that year, so leap years are counted:
  // 20240230 is answered with 29 days.
  const unsigned days = static_cast<unsigned>(
      std::chrono::year_month_day_last(year, std::chrono::month_day_last(month)).day());
  return does_not_exist + " (" + month_names[static_cast<unsigned>(month) - 1] + " " +
         text.substr(0, 4) + " has " + std::to_string(days) + " days)";
}

// The archive options' values: each once, and not empty.
std::string read_archive_values(const QCommandLineParser& parser, const cli_options& options,
                                command_line_request& request, std::string& check) {
  std::string problem;
  // Each option is paired with the field that receives it, so one loop applies the same rule to
  // them all. The name for the check goes to a variable of its own, as the caller still has to
  // tell it from the name given with --archive.
  const std::pair<const QCommandLineOption*, std::string*> texts[] = {
      {&options.archives_check, &check},       {&options.archive, &request.archive_name},
      {&options.patient, &request.patient_id}, {&options.from, &request.from_date},
      {&options.to, &request.to_date},         {&options.study, &request.study_uid}};
  if (!single_value(parser, options.archives, request.archives_file, problem) ||
      !single_value(parser, options.fetch_to, request.fetch_folder, problem))
    return problem;
  for (const auto& [option, value] : texts)
    if (!single_text(parser, *option, *value, problem)) return problem;
  if (parser.optionNames().count("list") > 1) return "--list is given more than once";
  return {};
}

// What the archive options ask, checked before any archive is asked: the options that need
// --archive, the patient ID without a pattern, dates of the calendar in order, a UID.
std::string read_archive_request(const QCommandLineParser& parser, const cli_options& options,
                                 command_line_request& request) {
  std::string check;
  if (auto problem = read_archive_values(parser, options, request, check); !problem.empty())
    return problem;
  // This has to be settled while the two names are still apart, since further down the name for
  // the check moves into the same field.
  if (!check.empty() && !request.archive_name.empty())
    return "--archives-check and --archive cannot be given together";
  if (request.archive_name.empty()) {
    // Empty values were refused when they were read, so a field that is not empty means that its
    // option was given. The two switches have no text and are asked for directly. The first one
    // found is named in the message.
    const std::pair<const QCommandLineOption*, bool> needing[] = {
        {&options.patient, !request.patient_id.empty()},
        {&options.from, !request.from_date.empty()},
        {&options.to, !request.to_date.empty()},
        {&options.study, !request.study_uid.empty()},
        {&options.list, parser.isSet(options.list)},
        {&options.fetch_to, !request.fetch_folder.empty()},
        {&options.file_report, request.file_report}};
    for (const auto& [option, given] : needing)
      if (given)
        return "--" + option->names().constLast().toStdString() + " is given without --archive";
    // From here on `archive_name` holds the archive of either action, so the check finds its
    // archive through the same field as the list and the fetch. It must not happen before the loop
    // above, which runs only when --archive was absent.
    if (!check.empty()) request.archive_name = check;
    if (!request.archives_file.empty() && check.empty())
      return "--archives is given without --archive or --archives-check";
    return {};
  }
  if (request.patient_id.empty()) return "--archive needs --patient ID";
  // The ID is replaced by the form the archive is asked with before it is tested again. A value of
  // spaces passes the earlier test for an empty text and is caught only by the test after this
  // line.
  request.patient_id = patient_id_as_asked(request.patient_id);
  if (request.patient_id.empty()) return "--patient needs a patient ID, not only spaces";
  try {
    // A pattern is reported by an exception, which is turned into an ordinary usage error here, so
    // the parse returns a request and does not throw for it.
    refuse_patient_pattern(request.patient_id);
  } catch (const archive_error& pattern) {
    return std::string("--patient: ") + pattern.what();
  }
  for (const auto& [date, option] :
       {std::pair{&request.from_date, "--from"}, {&request.to_date, "--to"}})
    if (auto problem = date->empty() ? std::string() : date_problem(option, *date);
        !problem.empty())
      return problem;
  // Comparing the texts is enough because both are by now eight digits with the year first:
  // "20240131" sorts before "20240201". Equal dates pass and ask for that single day.
  if (!request.from_date.empty() && !request.to_date.empty() && request.from_date > request.to_date)
    return "--from " + request.from_date + " is after --to " + request.to_date;
  if (!request.study_uid.empty() && !is_uid(request.study_uid))
    return "--study needs a study instance UID (digits and dots), not \"" + request.study_uid +
           "\"";
  if (parser.isSet(options.list) && !request.fetch_folder.empty())
    return "--list fetches nothing, and --fetch-to is not for it";
  return {};
}

// What the run does: check an archive, list its recordings, or export (files or fetched ones).
std::string read_action(const QCommandLineParser& parser, const cli_options& options,
                        command_line_request& request) {
  using action = command_line_request::action;
  // The check is looked at before the list, but the two do not meet here: --list without --archive
  // was refused earlier, and so was --archive together with the check.
  const bool checking = parser.isSet(options.archives_check);
  request.what = checking                     ? action::check_archive
                 : parser.isSet(options.list) ? action::list_recordings
                                              : action::export_files;
  const char* writing_nothing = checking ? "--archives-check" : "--list";
  if (request.what != action::export_files) {
    // An action that writes nothing refuses an output path instead of ignoring it, so that a
    // script does not wait for a file that will not come. The first output given, in the order of
    // `output_files`, is named.
    for (const output_file& output : output_files)
      if (!(request.*output.path).empty())
        return std::string(writing_nothing) + " writes nothing, and " + output.option +
               " is not for it";
    if (request.file_report)
      return std::string(writing_nothing) + " writes nothing, and --file-report is not for it";
  }
  request.datafiles = utf8(parser.positionalArguments());
  // `archive_name` is filled for the check as well, so this one test keeps FILE arguments away
  // from both uses of an archive, and `checking` only chooses the option named in the message.
  if (!request.archive_name.empty() && !request.datafiles.empty())
    return std::string(checking ? "--archives-check" : "--archive") +
           " takes no FILE arguments: the recordings come from the archive";
  if (request.archive_name.empty() && request.datafiles.empty()) return "no FILE given";
  return {};
}

// No two outputs at one path, and none of them a folder.
std::string output_clashes(const command_line_request& request) {
  // The figure and the summary are compared by hand because the loop at the end starts only from
  // outputs written by rename. A summary on the text file's path is left to
  // summary_destination_problem, which also knows the default name.
  if (!request.summary_file.empty() && !request.figure_file.empty() &&
      same_file(request.summary_file, request.figure_file))
    return "the figure and the summary cannot both be written to \"" + request.figure_file + "\"";
  for (const output_file& output : output_files) {
    const std::string& path = request.*output.path;
    if (!path.empty() && is_folder(path)) return folder_given_for_a_file(output.option, path);
  }
  // The reports (the files written by rename) against the files before them.
  for (const output_file& output : output_files)
    if (output.way == write_way::by_rename)
      if (auto clash = report_clash(output, request); !clash.empty()) return clash;
  return {};
}

}  // namespace

// Shown at the top of the help and after a usage error. The text ends in a line break, so callers
// append their next line directly.
std::string usage_lines() {
  return "Usage: " + program_name + " [options] FILE...\n" + "       " + program_name +
         " [options] --archive NAME --patient ID [--list]\n" + "       " + program_name +
         " [--archives PATH] --archives-check NAME\n";
}

command_line_request parse_command_line(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Writes the motion channels (Head-Feet, Ant.-Post., Left-Right) of DICOM waveform files, in "
      "the given order, to one tab-separated text file beside the first file: the same export as "
      "motion-export, without its dialog and window.");
  const cli_options options;
  parser.addOptions(options.all());
  parser.addPositionalArgument("FILE", "A DICOM waveform file; one or more, in export order.",
                               "FILE...");
  // parse() only reports a failure, whereas Qt's process() would print its own message and end the
  // program. This way the caller keeps control of the wording and the exit status.
  if (!parser.parse(arguments)) return usage_error(parse_problem(parser, arguments, options.all()));

  command_line_request request;
  // Help and version are answered before any value is checked, so "--help --tolerance abc" still
  // shows the help. An option Qt does not know has already been refused above.
  if (parser.isSet(options.help)) {
    request.what = command_line_request::action::show_help;
    // Qt names the program in the usage line as it was started (a whole path, say); the help
    // names it as the messages do.
    const QString text = parser.helpText();
    // Everything up to the first line break, Qt's own usage line, is cut off and replaced. If
    // there were no line break, indexOf would give -1 and the text would be kept from position 0.
    request.text = usage_lines() + text.mid(text.indexOf('\n') + 1).toStdString();
    return request;
  }
  if (parser.isSet(options.version)) {
    request.what = command_line_request::action::show_version;
    // The version macro has to be a string literal, as it is joined to the space before it when
    // the program is compiled.
    request.text = program_name + " " MOTION_EXPORT_VERSION;
    return request;
  }
  // The three readers share one signature and run in this order on purpose: the settings ask
  // whether figures are written, which the outputs decide, and the archive options look at the
  // filing switch that the outputs' reader set.
  for (const auto& read : {read_outputs, read_settings, read_archive_request})
    if (std::string problem = read(parser, options, request); !problem.empty())
      return usage_error(std::move(problem));
  if (std::string problem = output_clashes(request); !problem.empty())
    return usage_error(std::move(problem));
  // The action comes after the archive options because it judges the FILE arguments by
  // `archive_name`, which they may have filled from --archives-check.
  if (std::string problem = read_action(parser, options, request); !problem.empty())
    return usage_error(std::move(problem));
  // The recordings were put into the request by the step before, so the default text file can now
  // be compared with the other outputs. Their names are still as typed here, with patterns not
  // expanded.
  if (auto problem = summary_destination_problem(request); !problem.empty())
    return usage_error(std::move(problem));
  request.quiet = parser.isSet(options.quiet);
  return request;
}

}  // namespace motion
