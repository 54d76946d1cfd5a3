// Library-internal parts of the user defaults: the built-in control values
// and the version.
#ifndef SONARCORE_PROCESS_QZ_DEFAULTS_INTERNAL_H
#define SONARCORE_PROCESS_QZ_DEFAULTS_INTERNAL_H

extern "C" {

int qz_default_defaults(int verbose, int *format, int *pings, int *lonflip, double bounds[4], int btime_i[7],
                        int etime_i[7], double *speedmin, double *timegap);

// Copies the version text (at least 12 bytes) and its numbers; an
// unreadable text gives zeros and QZ_ERROR_UNINTELLIGIBLE. Returns 1.
int qz_version(int verbose, char *version_text, int *version_number, int *major, int *minor, int *release, int *error);
}

#endif
