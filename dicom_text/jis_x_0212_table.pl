#!/usr/bin/perl
# Writes jis_x_0212_table.cpp for the Windows build: the Unicode character of each of JIS X 0212's
# 94 x 94 positions, 0 where the position holds none. No Windows code page reads JIS X 0212, so the
# table is taken at build time from the build machine's iconv (glibc's EUC-JP, the converter the
# Linux build reads it with), and both builds decode the same names alike.
#
#   perl jis_x_0212_table.pl OUTPUT
#
# 1. Which positions hold a character: every code point of the Basic Multilingual Plane (where all
#    of JIS X 0212's characters are) converted to EUC-JP with iconv -c, which drops those it cannot
#    convert whole; JIS X 0212's are those that come out as 0x8F and two bytes.
# 2. What each of those positions reads as: all of them converted back, forwards, in one run that
#    must succeed, one character each.
use strict;
use warnings;
use File::Temp qw(tempdir);

my $output = shift or die "usage: jis_x_0212_table.pl OUTPUT\n";
my $work = tempdir(CLEANUP => 1);

sub iconv_file {
  my ($options, $bytes) = @_;
  my $input = "$work/input";
  open my $file, '>:raw', $input or die "$input: $!\n";
  print $file $bytes;
  close $file or die "$input: $!\n";
  my $converted = `iconv $options "$input"`;
  return ($converted, $? == 0);
}

my @code_points = grep { $_ < 0xD800 || $_ > 0xDFFF } 0x80 .. 0xFFFD;
my ($encoded) = iconv_file('-c -f UTF-32BE -t EUC-JP', join '', map { pack 'NN', $_, 10 } @code_points);
my @positions;
for my $line (split /\n/, $encoded) {
  push @positions, [ord $1, ord $2] if $line =~ /\A\x8F([\xA1-\xFE])([\xA1-\xFE])\z/;
}
die "jis_x_0212_table.pl: iconv's EUC-JP has no JIS X 0212 characters\n" if @positions < 6000;

my ($decoded, $ok) =
  iconv_file('-f EUC-JP -t UTF-32BE', join '', map { pack 'CCCC', 0x8F, @$_, 10 } @positions);
die "jis_x_0212_table.pl: iconv cannot read JIS X 0212 back\n" unless $ok;
my @units = unpack 'N*', $decoded;
die "jis_x_0212_table.pl: JIS X 0212 read back as other than one character each\n"
  unless @units == 2 * @positions;
my @table = (0) x (94 * 94);
for my $i (0 .. $#positions) {
  my ($character, $newline) = @units[2 * $i, 2 * $i + 1];
  die "jis_x_0212_table.pl: a position read back as more than one character\n"
    unless $newline == 10 && $character > 0 && $character <= 0xFFFF;
  my ($row, $cell) = map { $_ - 0xA1 } @{ $positions[$i] };
  $table[$row * 94 + $cell] = $character;
}

open my $out, '>', $output or die "$output: $!\n";
print $out "// Made by dicom_text/jis_x_0212_table.pl from the build machine's iconv: do not edit.\n",
  "#include \"dicom_text/jis_x_0212_table.h\"\n\n",
  "namespace motion::detail {\n\n",
  "const char16_t jis_x_0212_characters[94 * 94] = {\n";
for (my $i = 0; $i < @table; $i += 12) {
  my $last = $i + 11 < $#table ? $i + 11 : $#table;
  print $out '    ', join(', ', map { sprintf '0x%04X', $_ } @table[$i .. $last]), ",\n";
}
print $out "};\n\n}  // namespace motion::detail\n";
close $out or die "$output: $!\n";
