//! Messages from doc comments: an error enum whose variants share a prefix,
//! a struct that prints its fields, and a generic wrapper.
//!
//! Run with `scripts/cargo.sh run --example quickstart`.

use quillmark::Display;

/// Storage error
#[derive(Debug, Display)]
#[prefix_enum_doc_attributes]
pub enum StorageError {
    /// disk {0:?} is full
    DiskFull(String),
    /// no object {key} in bucket {bucket}
    NotFound { bucket: String, key: String },
    /// timed out after {0} ms
    Timeout(u64),
}

impl std::error::Error for StorageError {}

/// {user} uploaded {count} files ({bytes} bytes, {ratio:.1}% compressed)
#[derive(Display)]
pub struct UploadReport {
    user: String,
    count: usize,
    bytes: u64,
    ratio: f64,
}

/// [{0:>5}]
#[derive(Display)]
pub struct Padded<T>(T);

fn main() {
    let errors = [
        StorageError::DiskFull("/dev/sda1".to_string()),
        StorageError::NotFound {
            bucket: "photos".to_string(),
            key: "2024/cat.jpg".to_string(),
        },
        StorageError::Timeout(1500),
    ];
    for error in &errors {
        println!("{error}");
    }

    let report = UploadReport {
        user: "ada".to_string(),
        count: 3,
        bytes: 48_213,
        ratio: 37.5,
    };
    println!("{report}");

    println!("{} {}", Padded(42), Padded("ok"));
}
