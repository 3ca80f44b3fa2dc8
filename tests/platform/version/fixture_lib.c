/* Provides one function with external linkage that always returns 42. */
int file_version_fixture_function(void) { return 42; }
