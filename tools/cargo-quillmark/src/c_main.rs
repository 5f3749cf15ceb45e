//! The command line handed to a C `main` of the previewer's C++ code.

use std::ffi::CString;
use std::os::raw::{c_char, c_int};

/// A C entry point: `main`'s arguments and the package's version.
pub type CMain = unsafe extern "C" fn(c_int, *mut *mut c_char, *const c_char) -> c_int;

/// Runs `entry` on this process's arguments and exits with its status.
pub fn run(entry: CMain) -> ! {
    // Arguments that are not valid Unicode are passed on byte for byte.
    #[cfg(unix)]
    let args: Vec<CString> = {
        use std::os::unix::ffi::OsStringExt;
        std::env::args_os()
            .map(|a| CString::new(a.into_vec()).unwrap_or_default())
            .collect()
    };
    #[cfg(not(unix))]
    let args: Vec<CString> = std::env::args_os()
        .map(|a| CString::new(a.to_string_lossy().into_owned()).unwrap_or_default())
        .collect();
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr() as *mut c_char).collect();
    argv.push(std::ptr::null_mut());
    let argc = c_int::try_from(args.len()).unwrap_or(c_int::MAX);
    let version = concat!(env!("CARGO_PKG_VERSION"), "\0");
    // SAFETY: argv holds argc valid NUL-terminated strings that outlive the
    // call, followed by a null pointer, as a C `main` expects; `version` is
    // NUL-terminated and static.
    let status = unsafe { entry(argc, argv.as_mut_ptr(), version.as_ptr() as *const c_char) };
    std::process::exit(status);
}
