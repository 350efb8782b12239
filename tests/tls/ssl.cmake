# The SSL/TLS page binds the project's own TLS library from the program directory, as the console
# does, and generates real certificates in the test's data root.
add_dependencies(tls_ssl_page_test deveri)
target_compile_definitions(tls_ssl_page_test PRIVATE PROGRAM_DIR="${ZELMO_PROGRAM_DIR}/")
